// The tests' helpers on Windows: programs started with CreateProcessW, their output read through
// pipes by two threads, files through std::filesystem with wide names. A build made on Linux
// and run under Wine names its own files by Linux paths ("/work/..."): Wine shows the Linux
// root as drive Z:, so such a path gets "Z:" in front.
#include "TestSupport.h"

#include "platform/Platform.h"

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

namespace TestSupport {

namespace {

std::string HostPath(const std::string& path)
{
    // A path starting with '/' is a Linux path seen under Wine's drive Z:, so "/work/a" becomes
    // "Z:/work/a"; relative paths, drive paths and empty strings stay as they are.
    return !path.empty() && path[0] == '/' ? "Z:" + path : path;
}

std::wstring Wide(const std::string& utf8)
{
    const std::u16string text = Platform::Utf8ToUtf16(utf8);
    return std::wstring(reinterpret_cast<const wchar_t*>(text.data()), text.size());
}

std::string Narrow(const std::wstring& wide)
{
    return Platform::Utf16ToUtf8(std::u16string(reinterpret_cast<const char16_t*>(wide.data()), wide.size()));
}

std::filesystem::path FsPath(const std::string& path)
{
    // The file helpers below open through this, so a Linux path works under Wine and non-ASCII
    // names reach the wide file calls.
    return std::filesystem::path(Wide(HostPath(path)));
}

// One argument quoted as CommandLineToArgvW and the C runtime read it back.
void AppendQuoted(std::wstring& line, const std::wstring& arg)
{
    if (!line.empty()) line += L' ';
    // A non-empty argument without blanks or quotes goes in bare; an empty argument becomes "" so
    // that it still counts as an argument.
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        line += arg;
        return;
    }
    line += L'"';
    for (size_t i = 0;; ++i) {
        size_t backslashes = 0;
        while (i < arg.size() && arg[i] == L'\\') {
            ++i;
            ++backslashes;
        }
        // Backslashes at the end are doubled because the closing quote follows them; read back,
        // the doubled run gives the original count.
        if (i == arg.size()) {
            line.append(backslashes * 2, L'\\');
            break;
        }
        // Backslashes before a quote are doubled and one more escapes the quote, so `a\"b` is
        // written as "a\\\"b".
        if (arg[i] == L'"') {
            line.append(backslashes * 2 + 1, L'\\');
            line += L'"';
        } else {
            line.append(backslashes, L'\\');
            line += arg[i];
        }
    }
    line += L'"';
}

void Drain(HANDLE pipe, std::string* out)
{
    // Reads until ReadFile fails or returns 0 bytes, which happens once every write handle of the
    // pipe is closed.
    char buffer[65536];
    DWORD n = 0;
    while (::ReadFile(pipe, buffer, sizeof buffer, &n, nullptr) && n > 0) out->append(buffer, n);
}

} // namespace

ProcessResult RunProgram(const std::vector<std::string>& argv, const std::string& workingFolder,
                         const std::vector<std::string>& env)
{
    ProcessResult result;
    if (argv.empty()) return result;

    // The environment block: the inherited one with `env` applied (names without letter case).
    std::vector<std::wstring> environment;
    if (wchar_t* block = ::GetEnvironmentStringsW()) {
        for (const wchar_t* e = block; *e; e += wcslen(e) + 1) environment.emplace_back(e);
        ::FreeEnvironmentStringsW(block);
    }
    for (const std::string& add : env) {
        const std::wstring wide = Wide(add);
        // The name keeps its '=', so "PATH=" matches PATH but not PATHEXT; names are compared
        // without letter case, as Windows treats them.
        const std::wstring name = wide.substr(0, wide.find(L'=') + 1);
        std::erase_if(environment, [&](const std::wstring& s) {
            return s.size() >= name.size() && ::_wcsnicmp(s.c_str(), name.c_str(), name.size()) == 0;
        });
        if (wide.size() > name.size()) environment.push_back(wide);
    }
    std::wstring block;
    for (const std::wstring& e : environment) block += e + L'\0';
    // Each entry ends with a NUL and one more NUL ends the block, the layout CreateProcessW takes
    // with CREATE_UNICODE_ENVIRONMENT.
    block += L'\0';

    std::wstring line;
    // The program path serves both as the application name and as the first, quoted word of the
    // command line.
    const std::wstring program = Wide(HostPath(argv[0]));
    AppendQuoted(line, program);
    for (size_t i = 1; i < argv.size(); ++i) AppendQuoted(line, Wide(argv[i]));

    // These attributes make the pipes inheritable; the read ends are taken back below, so only the
    // write ends reach the child, and the child cannot hold its own pipes open.
    SECURITY_ATTRIBUTES inherit {sizeof inherit, nullptr, TRUE};
    HANDLE outRead = nullptr, outWrite = nullptr, errRead = nullptr, errWrite = nullptr;
    if (!::CreatePipe(&outRead, &outWrite, &inherit, 0)) return result;
    if (!::CreatePipe(&errRead, &errWrite, &inherit, 0)) {
        ::CloseHandle(outRead);
        ::CloseHandle(outWrite);
        return result;
    }
    ::SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
    ::SetHandleInformation(errRead, HANDLE_FLAG_INHERIT, 0);
    // Standard input is the NUL device, so a child that reads input sees its end at once.
    const HANDLE input = ::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);

    STARTUPINFOW startup {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input;
    startup.hStdOutput = outWrite;
    startup.hStdError = errWrite;
    PROCESS_INFORMATION process {};
    const std::wstring folder = workingFolder.empty() ? std::wstring() : Wide(HostPath(workingFolder));
    const BOOL started = ::CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE,
                                          CREATE_UNICODE_ENVIRONMENT | CREATE_NO_WINDOW, block.data(),
                                          folder.empty() ? nullptr : folder.c_str(), &startup, &process);
    ::CloseHandle(outWrite);
    ::CloseHandle(errWrite);
    if (input != INVALID_HANDLE_VALUE) ::CloseHandle(input);
    // This process's write ends are closed above so that Drain sees the end once the child exits;
    // a program that does not start gives 127.
    if (!started) {
        ::CloseHandle(outRead);
        ::CloseHandle(errRead);
        result.exitCode = 127;
        return result;
    }
    // Standard error drains on its own thread while this thread reads standard output, so the
    // child never blocks on one full pipe while the other is read.
    std::thread errReader(Drain, errRead, &result.err);
    Drain(outRead, &result.out);
    errReader.join();
    ::WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    ::GetExitCodeProcess(process.hProcess, &code);
    // The exit code is a DWORD, so values above INT_MAX, such as a crashed process's exception
    // codes, come out negative.
    result.exitCode = static_cast<int>(code);
    ::CloseHandle(process.hProcess);
    ::CloseHandle(process.hThread);
    ::CloseHandle(outRead);
    ::CloseHandle(errRead);
    return result;
}

std::string AssetProcPath()
{
    return HostPath(ASSETPROC_BINARY);
}

std::string GffDumpPath()
{
    return HostPath(GFFDUMP_BINARY);
}

std::string SourcePath(const std::string& relative)
{
    return HostPath(std::string(KORDANE_SOURCE_DIR) + "/" + relative);
}

ProcessResult RunAssetProc(const std::vector<std::string>& args, const std::string& workingFolder,
                           const std::vector<std::string>& env)
{
    std::vector<std::string> argv;
    argv.push_back(AssetProcPath());
    argv.insert(argv.end(), args.begin(), args.end());
    return RunProgram(argv, workingFolder, env);
}

TempDir::TempDir()
{
    std::error_code ec;
    const std::filesystem::path base = std::filesystem::temp_directory_path(ec);
    // Without a temporary folder, m_path stays empty and the destructor does nothing.
    if (ec) return;
    std::random_device random;
    // Names join the process id and a random number; create_directory returns false for a name
    // already taken, and after 100 such tries m_path is left empty.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::filesystem::path p = base / ("kordane-test-" + std::to_string(::GetCurrentProcessId()) + "-" +
                                                std::to_string(random()));
        if (std::filesystem::create_directory(p, ec) && !ec) {
            // The path is kept as UTF-8 with '/' separators, so operator/ can join names with '/'.
            std::string path = Narrow(p.wstring());
            for (char& c : path)
                if (c == '\\') c = '/';
            m_path = path;
            return;
        }
    }
}

TempDir::~TempDir()
{
    if (m_path.empty()) return;
    // Read-only files cannot be deleted, so each entry's attributes are reset to normal before
    // remove_all.
    std::error_code ec;
    // Read-only files are removable again.
    for (auto it = std::filesystem::recursive_directory_iterator(FsPath(m_path), ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
        ::SetFileAttributesW(it->path().c_str(), FILE_ATTRIBUTE_NORMAL);
    std::filesystem::remove_all(FsPath(m_path), ec);
}

bool WriteFile(const std::string& path, const std::string& bytes)
{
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

bool FileExists(const std::string& path)
{
    return ::GetFileAttributesW(FsPath(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool MakeDirs(const std::string& path)
{
    std::error_code ec;
    std::filesystem::create_directories(FsPath(path), ec);
    return !ec;
}

std::vector<std::string> ListFolder(const std::string& path)
{
    std::vector<std::string> names;
    // An error ends the listing with the names gathered so far; each name is converted back to
    // UTF-8.
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator(FsPath(path), ec); !ec && it != std::filesystem::directory_iterator();
         it.increment(ec))
        names.push_back(Narrow(it->path().filename().wstring()));
    return names;
}

} // namespace TestSupport
