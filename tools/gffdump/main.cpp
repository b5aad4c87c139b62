#include "GffDump.h"
#include "GltfExport.h"

#include <string>
#include <vector>

int main(int argc, char** argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (GltfRequested(args)) return GltfMain(args);
    return GffDumpMain(args);
}
