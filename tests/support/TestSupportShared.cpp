// The test helpers that do not touch the system: the same on every system.
#include "TestSupport.h"

#include <string>
#include <vector>

namespace TestSupport {

namespace {
std::string SplitDiagnosticLines(const std::string& err, const std::string& input, bool keep)
{
    std::string lines;
    size_t at = 0;
    while (at < err.size()) {
        size_t end = err.find('\n', at);
        end = end == std::string::npos ? err.size() : end + 1;
        const std::string line = err.substr(at, end - at);
        if ((line.compare(0, input.size() + 1, input + ":") == 0) == keep) lines += line;
        at = end;
    }
    return lines;
}
} // namespace

ProcessResult RunAssetProc(const std::vector<std::string>& args, const std::string& workingFolder,
                           const std::vector<std::string>& env)
{
    // The built program by its real path, with these arguments after it.
    std::vector<std::string> argv;
    argv.push_back(AssetProcPath());
    argv.insert(argv.end(), args.begin(), args.end());
    return RunProgram(argv, workingFolder, env);
}

std::string DiagnosticLines(const std::string& err, const std::string& input)
{
    return SplitDiagnosticLines(err, input, true);
}

std::string WithoutDiagnosticLines(const std::string& err, const std::string& input)
{
    return SplitDiagnosticLines(err, input, false);
}

std::string ReadFileOr(const std::string& path, const std::string& fallback)
{
    std::string bytes;
    return ReadFile(path, bytes) ? bytes : fallback;
}

} // namespace TestSupport
