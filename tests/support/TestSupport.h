// Shared test helpers: running the built binary, temporary folders, file bytes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace TestSupport {

struct ProcessResult {
    int exitCode = -1; // the exit status, or 128 + signal number
    std::string out;
    std::string err;
};

// Runs a program with arguments (argument 0 included), capturing both streams. `env`
// entries "NAME=value" are added to (or replace in) the inherited environment; "NAME="
// with nothing after the '=' removes NAME.
ProcessResult RunProgram(const std::vector<std::string>& argv, const std::string& workingFolder = "",
                         const std::vector<std::string>& env = {});
// The built assetproc with these arguments (its argument 0 is "assetproc").
ProcessResult RunAssetProc(const std::vector<std::string>& args, const std::string& workingFolder = "",
                           const std::vector<std::string>& env = {});

std::string AssetProcPath();
std::string GffDumpPath();
// The lines of a run's standard error that are diagnostics of `input` ("INPUT:..." or "INPUT: ..."),
// each with its line feed, without the log's lines or the run's own.
std::string DiagnosticLines(const std::string& err, const std::string& input);
// The other lines.
std::string WithoutDiagnosticLines(const std::string& err, const std::string& input);
std::string SourcePath(const std::string& relative);

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& Path() const { return m_path; }
    std::string operator/(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

// The path as the system's file calls take it (on Windows wide, and a Linux path under Z:).
std::filesystem::path FsPath(const std::string& path);
bool WriteFile(const std::string& path, const std::string& bytes);
bool ReadFile(const std::string& path, std::string& outBytes);
std::string ReadFileOr(const std::string& path, const std::string& fallback = "<missing>");
bool FileExists(const std::string& path);
bool MakeDirs(const std::string& path);
// The names in a folder (without "." and ".."), in the order the system lists them.
std::vector<std::string> ListFolder(const std::string& path);

} // namespace TestSupport
