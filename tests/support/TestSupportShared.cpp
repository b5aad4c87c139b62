// The test helpers that do not touch the system: the same on every system.
#include "TestSupport.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace TestSupport {

namespace {
// Splits `err` at line feeds, each piece keeping its '\n', with a last unterminated line kept as
// it is. A line counts as a diagnostic when it starts with `input` and a colon, and `keep` picks
// those lines or the rest, so the two callers split `err` in two with order kept. With input
// "a.xml", the err "a.xml:2: bad\nlog\n" gives "a.xml:2: bad\n" and "log\n".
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

bool WriteFile(const std::string& path, const std::string& bytes)
{
    // Opening through FsPath hands the file call the system's form of the path.
    std::ofstream f(FsPath(path), std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(f);
}

bool ReadFile(const std::string& path, std::string& outBytes)
{
    std::ifstream f(FsPath(path), std::ios::binary);
    if (!f) return false;
    std::ostringstream s;
    s << f.rdbuf();
    outBytes = s.str();
    return true;
}

bool MakeDirs(const std::string& path)
{
    std::error_code ec;
    std::filesystem::create_directories(FsPath(path), ec);
    return !ec;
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
    // Any path that cannot be opened, existing or not, gives `fallback` ("<missing>" by default);
    // an empty file gives an empty string, not the fallback.
    return ReadFile(path, bytes) ? bytes : fallback;
}

} // namespace TestSupport
