#include "GffDump.h"
#include "GltfExport.h"
#include "platform/Platform.h"

#include <cstdio>
#include <string>
#include <vector>

#ifndef KORDANE_VERSION
#define KORDANE_VERSION "unknown"
#endif

int main(int argc, char** argv)
{
    // The arguments as UTF-8 on every system (on Windows from the wide command line).
    const std::vector<std::string> args = Platform::CommandLineArguments(argc, argv);
    for (const std::string& a : args) {
        if (a == "--") break;
        if (a == "--version") {
            std::fputs("gffdump " KORDANE_VERSION "\n", stdout);
            return 0;
        }
    }
    if (GltfRequested(args)) return GltfMain(args);
    return GffDumpMain(args);
}
