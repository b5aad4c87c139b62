/*
 * Runs programs and handles files through POSIX calls. RunProgram forks, points the child's
 * standard output and error at two pipes, execs with the adjusted environment, reads both pipes
 * until each ends, then waits for the status; RunAssetProc puts the built binary's path in front
 * of the arguments. TempDir makes a unique folder with mkdtemp, and its destructor deletes the
 * folder with everything in it.
 */
#include "TestSupport.h"


#include <cerrno>
#include <dirent.h>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace TestSupport {

ProcessResult RunProgram(const std::vector<std::string>& argv, const std::string& workingFolder,
                         const std::vector<std::string>& env)
{
    ProcessResult result;
    int outPipe[2], errPipe[2];
    if (pipe(outPipe) != 0 || pipe(errPipe) != 0) return result;

    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e) environment.emplace_back(*e);
    for (const std::string& add : env) {
        const std::string name = add.substr(0, add.find('='));
        // Drops every inherited entry of the same name, compared up to and including '=', so
        // "ASSETPROC_LOG=stderr" replaces an inherited ASSETPROC_LOG.
        std::erase_if(environment, [&](const std::string& s) { return s.compare(0, name.size() + 1, name + "=") == 0; });
        // Only an entry with a value is added back, so "NAME=" or a bare "NAME" just removes the
        // variable.
        if (add.size() > name.size() + 1) environment.push_back(add);
    }
    std::vector<char*> envp;
    for (std::string& s : environment) envp.push_back(s.data());
    envp.push_back(nullptr);
    // execve takes non-const char pointers, so the arguments are copied into strings owned here;
    // these strings and the environment strings must live until the exec.
    std::vector<std::string> args = argv;
    std::vector<char*> argp;
    for (std::string& s : args) argp.push_back(s.data());
    argp.push_back(nullptr);
    const std::string program = argv.empty() ? std::string() : argv[0];
    std::string executable = program;

    const pid_t pid = fork();
    if (pid == 0) {
        dup2(outPipe[1], 1);
        dup2(errPipe[1], 2);
        close(outPipe[0]);
        close(outPipe[1]);
        close(errPipe[0]);
        close(errPipe[1]);
        // Exit code 127 reports a working folder that cannot be entered or a program that cannot
        // be executed.
        if (!workingFolder.empty() && chdir(workingFolder.c_str()) != 0) _exit(127);
        execve(executable.c_str(), argp.data(), envp.data());
        _exit(127);
    }
    // The parent closes its copies of the write ends; otherwise read would never return 0, and the
    // loop below would not end after the child exits.
    close(outPipe[1]);
    close(errPipe[1]);
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    int open = 2;
    char buffer[65536];
    // Both pipes are read as they fill, so a child that writes a lot to one stream never blocks
    // while the other stream is being waited on.
    while (open > 0) {
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int k = 0; k < 2; ++k) {
            if (fds[k].fd < 0 || !(fds[k].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            const ssize_t n = read(fds[k].fd, buffer, sizeof buffer);
            if (n > 0) {
                (k == 0 ? result.out : result.err).append(buffer, static_cast<size_t>(n));
            } else {
                // A read of 0 (end of stream) or an error retires the pipe; poll skips an entry
                // whose fd is negative.
                close(fds[k].fd);
                fds[k].fd = -1;
                --open;
            }
        }
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    else if (WIFSIGNALED(status)) result.exitCode = 128 + WTERMSIG(status);
    return result;
}

std::string AssetProcPath()
{
    return ASSETPROC_BINARY;
}

std::string GffDumpPath()
{
    return GFFDUMP_BINARY;
}

std::string SourcePath(const std::string& relative)
{
    return std::string(KORDANE_SOURCE_DIR) + "/" + relative;
}

ProcessResult RunAssetProc(const std::vector<std::string>& args, const std::string& workingFolder,
                           const std::vector<std::string>& env)
{
    // argv[0] is what the usage line prints; exec the real path.
    std::vector<std::string> argv;
    argv.push_back(AssetProcPath());
    argv.insert(argv.end(), args.begin(), args.end());
    return RunProgram(argv, workingFolder, env);
}

TempDir::TempDir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "kordane-test-XXXXXX").string();
    if (mkdtemp(pattern.data())) m_path = pattern;
}

TempDir::~TempDir()
{
    if (m_path.empty()) return;
    // Deleting an entry needs write permission on its folder, so every entry is opened up to 0755
    // first; the iterator does not list the root, hence the separate chmod.
    std::error_code ec;
    // Make read-only folders removable again.
    for (auto it = std::filesystem::recursive_directory_iterator(m_path, ec); !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
        chmod(it->path().c_str(), 0755);
    chmod(m_path.c_str(), 0755);
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(m_path, ec);
}

bool WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // False if the file could not be opened or the write failed; an existing file is truncated
    // first.
    return static_cast<bool>(f);
}

bool ReadFile(const std::string& path, std::string& outBytes)
{
    std::ifstream f(path, std::ios::binary);
    // Only a file that cannot be opened gives false; an empty file gives empty bytes and true.
    if (!f) return false;
    std::ostringstream s;
    s << f.rdbuf();
    outBytes = s.str();
    return true;
}

bool FileExists(const std::string& path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

bool MakeDirs(const std::string& path)
{
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    // create_directories reports no error for a folder that already exists, so that case returns
    // true.
    return !ec;
}

std::vector<std::string> ListFolder(const std::string& path)
{
    std::vector<std::string> names;
    DIR* dir = opendir(path.c_str());
    if (!dir) return names;
    while (dirent* e = readdir(dir)) {
        const std::string name = e->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    closedir(dir);
    return names;
}

} // namespace TestSupport
