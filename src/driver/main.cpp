#include "platform/Platform.h"
#include "driver/Run.h"

#include <string>
#include <vector>

int main(int argc, char** argv)
{
    // The arguments as UTF-8 on every system (on Windows from the wide command line).
    const std::vector<std::string> args = Platform::CommandLineArguments(argc, argv);
    std::vector<const char*> pointers;
    pointers.push_back(argc > 0 && argv[0] ? argv[0] : "assetproc");
    for (const std::string& a : args) pointers.push_back(a.c_str());
    pointers.push_back(nullptr);
    return AssetProcessorMain(static_cast<int>(args.size() + 1), pointers.data());
}
