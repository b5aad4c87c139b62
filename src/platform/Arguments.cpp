// The program's arguments on Linux: argv's bytes as they are.
#include "platform/Platform.h"

namespace Platform {

std::vector<std::string> CommandLineArguments(int argc, const char* const* argv)
{
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    return args;
}

} // namespace Platform
