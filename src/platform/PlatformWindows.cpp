// The system layer on Windows: wide-character file APIs, the console and the debugger channel.
// Error codes are the system's own (GetLastError); ErrorText gives their text.
#include "platform/Platform.h"
#include "platform/PlatformInternal.h"
#include "platform/PlatformWindows.h"

#include <windows.h>
#include <shellapi.h>

#include <fcntl.h>
#include <io.h>
#include <process.h>

#include <cstdio>
#include <cstdlib>
#include <new>
#include <utility>

namespace Platform {

namespace {

// A folder where a file was expected (the counterpart of EISDIR).
constexpr int kErrorIsFolder = 336; // ERROR_DIRECTORY_NOT_SUPPORTED

// Set once when the program starts: never a dialog (a missing drive or DLL, a crash, abort())
// and standard streams that pass bytes unchanged (no "\n" -> "\r\n", the same bytes as Linux).
struct ProcessSetup {
    ProcessSetup()
    {
        ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
        _setmode(_fileno(stdout), _O_BINARY);
        _setmode(_fileno(stderr), _O_BINARY);
        _setmode(_fileno(stdin), _O_BINARY);
    }
};
const ProcessSetup g_setup;

std::wstring Wide(std::u16string_view text)
{
    return std::wstring(reinterpret_cast<const wchar_t*>(text.data()), text.size());
}

std::u16string FromWide(const wchar_t* text, size_t length)
{
    return std::u16string(reinterpret_cast<const char16_t*>(text), length);
}

bool IsSeparator(wchar_t c)
{
    return c == L'\\' || c == L'/';
}

DWORD Attributes(const std::wstring& sys)
{
    return sys.empty() ? INVALID_FILE_ATTRIBUTES : ::GetFileAttributesW(sys.c_str());
}

bool IsFolderAttribute(DWORD attributes)
{
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

HANDLE AsHandle(FileHandle file)
{
    return reinterpret_cast<HANDLE>(file);
}

void SetError(int* outError, DWORD error)
{
    if (outError) *outError = static_cast<int>(error);
}

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

} // namespace

// The path as the system takes it: '\' separators; a path too long for the classic limit gets
// the "\\?\" form (made absolute first, as that form takes no "." or ".."), so that long paths
// work as they do on Linux.
std::wstring WindowsPath(std::u16string_view path)
{
    std::wstring p = Wide(path);
    for (wchar_t& c : p)
        if (c == L'/') c = L'\\';
    if (p.size() < 240 || p.rfind(L"\\\\?\\", 0) == 0) return p;
    const DWORD needed = ::GetFullPathNameW(p.c_str(), 0, nullptr, nullptr);
    if (needed == 0) return p;
    std::wstring full(needed, L'\0');
    const DWORD got = ::GetFullPathNameW(p.c_str(), needed, full.data(), nullptr);
    if (got == 0 || got >= needed) return p;
    full.resize(got);
    if (full.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

FileHandle FileOpen(std::u16string_view path, OpenMode mode, int* outError)
{
    DWORD access = GENERIC_WRITE;
    DWORD disposition = OPEN_EXISTING;
    switch (mode) {
    case OpenMode::ReadExisting: access = GENERIC_READ; disposition = OPEN_EXISTING; break;
    case OpenMode::WriteCreateNew: disposition = CREATE_NEW; break;
    case OpenMode::WriteTruncate: disposition = CREATE_ALWAYS; break;
    case OpenMode::WriteExisting: disposition = OPEN_EXISTING; break;
    case OpenMode::WriteAlways: disposition = OPEN_ALWAYS; break;
    case OpenMode::WriteTruncateExisting: disposition = TRUNCATE_EXISTING; break;
    }
    const std::wstring sys = WindowsPath(path);
    if (IsFolderAttribute(Attributes(sys))) {
        SetError(outError, kErrorIsFolder);
        return kInvalidFile;
    }
    // Shared like a POSIX descriptor: other programs may read, write, rename or remove the file.
    const HANDLE h = ::CreateFileW(sys.c_str(), access, kShareAll, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        SetError(outError, ::GetLastError());
        return kInvalidFile;
    }
    // Only files on disk are read: a console, a pipe or a device (CON, NUL, COM1) is refused.
    if (mode == OpenMode::ReadExisting && ::GetFileType(h) != FILE_TYPE_DISK) {
        ::CloseHandle(h);
        SetError(outError, static_cast<DWORD>(kErrorNotRegularFile));
        return kInvalidFile;
    }
    SetError(outError, 0);
    return reinterpret_cast<FileHandle>(h);
}

namespace {

constexpr size_t kNameMax = 255; // UTF-16 units of one file name

size_t NameStart(const std::string& path)
{
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? 0 : slash + 1;
}

size_t WideNameLength(const std::u16string& path)
{
    const size_t slash = path.find_last_of(u"/\\");
    return slash == std::u16string::npos ? path.size() : path.size() - slash - 1;
}

// The file a symbolic link (or a chain of them) ends at, as the system names it; the path itself
// when it is no link.
std::u16string FinalPath(std::u16string_view path)
{
    const std::wstring sys = WindowsPath(path);
    const DWORD attributes = Attributes(sys);
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return std::u16string(path);
    const HANDLE h = ::CreateFileW(sys.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return std::u16string(path);
    std::wstring final(32768, L'\0');
    const DWORD n = ::GetFinalPathNameByHandleW(h, final.data(), static_cast<DWORD>(final.size()),
                                                FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    ::CloseHandle(h);
    if (n == 0 || n >= final.size()) return std::u16string(path);
    final.resize(n);
    return FromWide(final.data(), final.size());
}

} // namespace

std::string TemporaryName(const std::string& path, unsigned long number)
{
    // NAME.tmp-PID-N beside the file; the name is shortened (at a character's start) so that the
    // whole stays within the file-name limit (CREATE_NEW keeps a shortened name from taking an
    // existing file).
    const std::string suffix = ".tmp-" + std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(number);
    const size_t start = NameStart(path);
    const size_t nameLength = path.size() - start;
    size_t keep = nameLength + suffix.size() <= kNameMax ? nameLength : kNameMax - suffix.size();
    while (keep > 0 && keep < nameLength && (static_cast<unsigned char>(path[start + keep]) & 0xC0u) == 0x80u) --keep;
    return path.substr(0, start + keep) + suffix;
}

FileHandle FileOpenReplacing(std::u16string_view path, int* outError, std::u16string* outTempPath,
                             std::u16string* outFinalPath)
{
    outTempPath->clear();
    outFinalPath->clear();
    // Through a symbolic link the link's target is replaced, in the target's own folder.
    const std::u16string final = FinalPath(path);
    const std::wstring sys = WindowsPath(final);
    const DWORD attributes = Attributes(sys);
    const bool exists = attributes != INVALID_FILE_ATTRIBUTES;
    if (IsFolderAttribute(attributes)) {
        SetError(outError, kErrorIsFolder);
        return kInvalidFile;
    }
    if (exists && (attributes & FILE_ATTRIBUTE_READONLY)) {
        SetError(outError, ERROR_ACCESS_DENIED);
        return kInvalidFile;
    }
    if (WideNameLength(final) > kNameMax) {
        SetError(outError, ERROR_FILENAME_EXCED_RANGE);
        return kInvalidFile;
    }
    const std::string finalUtf8 = Utf16ToUtf8(final);
    // What killed processes left here goes first.
    const size_t slash = finalUtf8.find_last_of("/\\");
    RemoveStaleTemporaryFiles(slash == std::string::npos ? std::string() : finalUtf8.substr(0, slash + 1));
    static unsigned long counter = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string tempUtf8 = TemporaryName(finalUtf8, ++counter);
        const std::u16string temp = Utf8ToUtf16(tempUtf8);
        // A console control event between the creation and the table would leave the file.
        const TerminationHold hold;
        const HANDLE h = ::CreateFileW(WindowsPath(temp).c_str(), GENERIC_WRITE, kShareAll, nullptr, CREATE_NEW,
                                       FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            TrackTemporary(tempUtf8);
            *outTempPath = temp;
            *outFinalPath = final;
            SetError(outError, 0);
            return reinterpret_cast<FileHandle>(h);
        }
        const DWORD error = ::GetLastError();
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
            SetError(outError, error);
            return kInvalidFile;
        }
    }
    SetError(outError, ERROR_FILE_EXISTS);
    return kInvalidFile;
}

bool FileKeepCopy(std::u16string_view path, std::u16string* outCopyPath, int* outError)
{
    outCopyPath->clear();
    const std::wstring sys = WindowsPath(path);
    if (Attributes(sys) == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = ::GetLastError();
        const bool missing = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
        SetError(outError, missing ? 0 : error);
        return missing;
    }
    const std::string base = Utf16ToUtf8(path) + ".old";
    static unsigned long counter = 0;
    DWORD error = ERROR_FILE_EXISTS;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string copyUtf8 = TemporaryName(base, ++counter);
        const std::u16string copy = Utf8ToUtf16(copyUtf8);
        const TerminationHold hold;
        if (::CreateHardLinkW(WindowsPath(copy).c_str(), sys.c_str(), nullptr)) {
            TrackTemporary(copyUtf8);
            *outCopyPath = copy;
            SetError(outError, 0);
            return true;
        }
        error = ::GetLastError();
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) break;
    }
    SetError(outError, error);
    return false;
}

bool FileReplace(std::u16string_view tempPath, std::u16string_view path, int* outError)
{
    const std::wstring from = WindowsPath(tempPath);
    const std::wstring to = WindowsPath(path);
    // A program that has the old file open without sharing its removal (a viewer, a virus
    // scanner, the indexer) holds it briefly: a few tries over about a second.
    DWORD error = 0;
    for (int attempt = 0; attempt < 20; ++attempt) {
        if (::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING)) {
            ForgetTemporary(Utf16ToUtf8(tempPath));
            SetError(outError, 0);
            return true;
        }
        error = ::GetLastError();
        if (error != ERROR_SHARING_VIOLATION && error != ERROR_LOCK_VIOLATION && error != ERROR_ACCESS_DENIED) break;
        if (error == ERROR_ACCESS_DENIED && IsFolderAttribute(Attributes(to))) break;
        ::Sleep(50);
    }
    SetError(outError, error);
    return false;
}

void FileRemove(std::u16string_view path)
{
    ::DeleteFileW(WindowsPath(path).c_str());
    ForgetTemporary(Utf16ToUtf8(path));
}

void FileClose(FileHandle file)
{
    if (file != kInvalidFile) ::CloseHandle(AsHandle(file));
}

size_t FileRead(FileHandle file, void* buffer, size_t size, int* outError)
{
    if (outError) *outError = 0;
    size_t done = 0;
    auto* p = static_cast<char*>(buffer);
    while (done < size) {
        const DWORD chunk = size - done > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size - done);
        DWORD got = 0;
        if (!::ReadFile(AsHandle(file), p + done, chunk, &got, nullptr)) {
            const DWORD error = ::GetLastError();
            if (error != ERROR_HANDLE_EOF && error != ERROR_BROKEN_PIPE) SetError(outError, error);
            break;
        }
        if (got == 0) break;
        done += got;
    }
    return done;
}

size_t FileWrite(FileHandle file, const void* buffer, size_t size, int* outError)
{
    if (outError) *outError = 0;
    size_t done = 0;
    const auto* p = static_cast<const char*>(buffer);
    while (done < size) {
        const DWORD chunk = size - done > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size - done);
        DWORD written = 0;
        if (!::WriteFile(AsHandle(file), p + done, chunk, &written, nullptr)) {
            SetError(outError, ::GetLastError());
            break;
        }
        if (written == 0) break;
        done += written;
    }
    return done;
}

int64_t FileSize(FileHandle file)
{
    LARGE_INTEGER size {};
    if (!::GetFileSizeEx(AsHandle(file), &size)) return -1;
    return static_cast<int64_t>(size.QuadPart);
}

int64_t FileTell(FileHandle file)
{
    LARGE_INTEGER zero {}, position {};
    if (!::SetFilePointerEx(AsHandle(file), zero, &position, FILE_CURRENT)) return -1;
    return static_cast<int64_t>(position.QuadPart);
}

bool FileReserve(FileHandle, uint64_t)
{
    return false; // NTFS places the blocks as the writes come
}

bool FileFlush(FileHandle file)
{
    if (::FlushFileBuffers(AsHandle(file))) return true;
    const DWORD error = ::GetLastError();
    return error == ERROR_INVALID_HANDLE || error == ERROR_INVALID_FUNCTION; // a console or a pipe
}

// Large pages on Windows need a privilege ordinary users do not hold: a plain allocation.
void* AllocateLargeBuffer(size_t size)
{
    return std::malloc(size ? size : 1);
}

void FreeLargeBuffer(void* buffer)
{
    std::free(buffer);
}

const void* MapFileView(FileHandle file, size_t size)
{
    if (size == 0 || file == kInvalidFile) return nullptr;
    HANDLE mapping = ::CreateFileMappingW(AsHandle(file), nullptr, PAGE_READONLY, 0, 0, nullptr);
    if (!mapping) return nullptr;
    const void* view = ::MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, size);
    ::CloseHandle(mapping); // the view keeps the mapping alive
    return view;
}

void UnmapFileView(const void* view, size_t /*size*/)
{
    if (view) ::UnmapViewOfFile(view);
}

bool CreateFolder(std::u16string_view path, int* outError, bool* outAlreadyExists)
{
    if (outAlreadyExists) *outAlreadyExists = false;
    const std::wstring sys = WindowsPath(path);
    if (::CreateDirectoryW(sys.c_str(), nullptr)) {
        SetError(outError, 0);
        return true;
    }
    const DWORD error = ::GetLastError();
    SetError(outError, error);
    if (outAlreadyExists && (error == ERROR_ALREADY_EXISTS || error == ERROR_ACCESS_DENIED))
        *outAlreadyExists = IsFolderAttribute(Attributes(sys));
    return false;
}

bool EnumerateFiles(std::u16string_view folder, const std::function<void(std::u16string_view)>& onFile,
                    int* outError)
{
    std::wstring pattern = WindowsPath(folder.empty() ? std::u16string_view(u".") : folder);
    const DWORD attributes = Attributes(pattern);
    if (!IsFolderAttribute(attributes)) {
        SetError(outError, attributes == INVALID_FILE_ATTRIBUTES ? ::GetLastError() : ERROR_DIRECTORY);
        return false;
    }
    if (!IsSeparator(pattern.back())) pattern += L'\\';
    pattern += L'*';
    WIN32_FIND_DATAW entry {};
    const HANDLE find = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch, nullptr,
                                           FIND_FIRST_EX_LARGE_FETCH);
    if (find == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_FILE_NOT_FOUND) return true; // an empty folder (a drive's root has no "." entry)
        SetError(outError, error);
        return false;
    }
    do {
        // Files and symbolic links to files; folders (and links to folders) are not taken.
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) continue;
        onFile(FromWide(entry.cFileName, std::char_traits<wchar_t>::length(entry.cFileName)));
    } while (::FindNextFileW(find, &entry));
    ::FindClose(find);
    return true;
}

bool GetFileId(std::u16string_view path, FileId* outId)
{
    if (path.empty()) return false;
    const HANDLE h = ::CreateFileW(WindowsPath(path).c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                                   FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION info {};
    const bool ok = ::GetFileInformationByHandle(h, &info) != 0;
    ::CloseHandle(h);
    if (ok && outId) {
        outId->device = info.dwVolumeSerialNumber;
        outId->inode = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    }
    return ok;
}

namespace {

constexpr int64_t kFileTimeAt1970 = 116444736000000000LL; // 100 ns units since 1601

int64_t UnixSeconds(const FILETIME& time)
{
    const int64_t ticks = static_cast<int64_t>((static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime);
    const int64_t since1970 = ticks - kFileTimeAt1970;
    return since1970 >= 0 ? since1970 / 10000000 : -((-since1970 + 9999999) / 10000000);
}

} // namespace

bool GetFileSizeAndTime(std::u16string_view path, int64_t* outSize, int64_t* outModified)
{
    if (path.empty()) return false;
    WIN32_FILE_ATTRIBUTE_DATA data {};
    if (!::GetFileAttributesExW(WindowsPath(path).c_str(), GetFileExInfoStandard, &data)) return false;
    if (data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) return false;
    if (outSize) *outSize = static_cast<int64_t>((static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
    if (outModified) *outModified = UnixSeconds(data.ftLastWriteTime);
    return true;
}

void TouchFile(std::u16string_view path)
{
    const HANDLE h = ::CreateFileW(WindowsPath(path).c_str(), FILE_WRITE_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                                   FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return;
    FILETIME now {};
    ::GetSystemTimeAsFileTime(&now);
    ::SetFileTime(h, nullptr, nullptr, &now);
    ::CloseHandle(h);
}

bool PathExists(std::u16string_view path)
{
    return !path.empty() && Attributes(WindowsPath(path)) != INVALID_FILE_ATTRIBUTES;
}

bool IsNotRegularFileError(int error)
{
    return error == kErrorNotRegularFile || error == kErrorIsFolder;
}

std::u16string ErrorText(int error)
{
    if (error == kErrorNotRegularFile) return u"Not a regular file";
    wchar_t* text = nullptr;
    const DWORD n = ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                     nullptr, static_cast<DWORD>(error), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::u16string out;
    if (n > 0 && text) out = FromWide(text, n);
    if (text) ::LocalFree(text);
    // The system's texts end in ".\r\n"; the messages that quote them add their own ending.
    while (!out.empty() && (out.back() == u'\n' || out.back() == u'\r' || out.back() == u' ' || out.back() == u'.'))
        out.pop_back();
    if (out.empty()) out = Utf8ToUtf16("Windows error " + std::to_string(error));
    return out;
}

bool IsDebuggerPresent()
{
    return ::IsDebuggerPresent() != FALSE;
}

void DebugBreak()
{
    // Without a debugger a breakpoint would end the process with a crash report: only with one.
    if (::IsDebuggerPresent()) ::DebugBreak();
}

// There is no file-size signal on Windows: a write past a quota fails with an error already.
void IgnoreFileSizeSignal()
{
}

void ExitProcessNow(int code)
{
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(code);
}

void AbortProcess()
{
    std::fflush(stdout);
    std::fflush(stderr);
    // abort()'s exit code on Windows, without its message box or error report.
    _exit(3);
}

std::string GetEnvironment(const char* name)
{
    const std::wstring wideName = Wide(Utf8ToUtf16(name));
    const DWORD needed = ::GetEnvironmentVariableW(wideName.c_str(), nullptr, 0);
    if (needed == 0) return std::string();
    std::wstring value(needed, L'\0');
    const DWORD got = ::GetEnvironmentVariableW(wideName.c_str(), value.data(), needed);
    if (got == 0 || got >= needed) return std::string();
    return Utf16ToUtf8(FromWide(value.data(), got));
}

bool SetWorkingFolder(std::u16string_view path)
{
    return ::SetCurrentDirectoryW(WindowsPath(path).c_str()) != 0;
}

std::vector<std::string> CommandLineArguments(int argc, const char* const* argv)
{
    // The wide command line, split by the rules every Windows program follows.
    int count = 0;
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    std::vector<std::string> args;
    if (!wide) {
        for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
        return args;
    }
    for (int i = 1; i < count; ++i) args.push_back(Utf16ToUtf8(FromWide(wide[i], std::char_traits<wchar_t>::length(wide[i]))));
    ::LocalFree(wide);
    return args;
}

// ---- Console -----------------------------------------------------------------------------

namespace {

struct ConsoleState {
    bool checked = false;
    bool console[2] = {false, false}; // standard output, standard error
    bool virtualTerminal = false;     // standard error understands "\x1b[K"
};

ConsoleState& Console()
{
    static ConsoleState state;
    if (!state.checked) {
        state.checked = true;
        const DWORD ids[2] = {STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
        for (int i = 0; i < 2; ++i) {
            DWORD mode = 0;
            const HANDLE h = ::GetStdHandle(ids[i]);
            state.console[i] = h != nullptr && h != INVALID_HANDLE_VALUE && ::GetConsoleMode(h, &mode) != 0;
            if (i == 1 && state.console[i])
                state.virtualTerminal = (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0 ||
                                        ::SetConsoleMode(h, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
        }
    }
    return state;
}

} // namespace

// On a console the text is written as UTF-16, which shows every character whatever the code page;
// redirected to a file or a pipe the UTF-8 bytes are written unchanged, as on Linux.
void WriteStream(bool toStandardError, std::string_view bytes)
{
    ConsoleState& state = Console();
    if (!state.console[toStandardError ? 1 : 0]) {
        std::fwrite(bytes.data(), 1, bytes.size(), toStandardError ? stderr : stdout);
        return;
    }
    std::fflush(toStandardError ? stderr : stdout);
    const std::wstring text = Wide(Utf8ToUtf16(bytes));
    const HANDLE h = ::GetStdHandle(toStandardError ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
    size_t done = 0;
    while (done < text.size()) {
        const DWORD chunk = text.size() - done > 8192 ? 8192 : static_cast<DWORD>(text.size() - done);
        DWORD written = 0;
        if (!::WriteConsoleW(h, text.data() + done, chunk, &written, nullptr) || written == 0) break;
        done += written;
    }
}

void EraseStatusLine()
{
    if (Console().virtualTerminal) {
        WriteStream(true, "\r\x1b[K");
        return;
    }
    CONSOLE_SCREEN_BUFFER_INFO info {};
    const HANDLE h = ::GetStdHandle(STD_ERROR_HANDLE);
    if (!::GetConsoleScreenBufferInfo(h, &info)) return;
    COORD start = {0, info.dwCursorPosition.Y};
    DWORD written = 0;
    ::FillConsoleOutputCharacterW(h, L' ', static_cast<DWORD>(info.dwSize.X), start, &written);
    ::SetConsoleCursorPosition(h, start);
}

bool IsTerminal(bool standardError)
{
    return Console().console[standardError ? 1 : 0];
}

void SetStatusLine(std::string_view text)
{
    if (ConsoleCaptured() || !IsTerminal(true)) return;
    std::fflush(stdout);
    if (StatusLineShown() || text.empty()) EraseStatusLine();
    if (Console().virtualTerminal) {
        std::string line = "\r";
        line.append(text);
        line.append("\x1b[K");
        WriteStream(true, line);
    } else {
        WriteStream(true, std::string("\r").append(text));
    }
    SetStatusLineShown(!text.empty());
}

// ---- The log's sink: the calls (LogSink.cpp decides) ----------------------------------------

bool SendLogLineToDebugger(std::u16string_view line, const std::string&)
{
    // The debugger's own channel (its output window), besides the sink ASSETPROC_LOG names.
    ::OutputDebugStringW(Wide(line).c_str());
    return false;
}

void WriteLogLineToStandardError(const std::string& bytes)
{
    WriteStream(true, bytes);
}

void AppendLogLine(const std::string& path, const std::string& bytes)
{
    const HANDLE h = ::CreateFileW(WindowsPath(Utf8ToUtf16(path)).c_str(), FILE_APPEND_DATA, kShareAll, nullptr,
                                   OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    ::WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    ::CloseHandle(h);
}

// ---- Threads ----

namespace {

struct ThreadState {
    HANDLE handle = nullptr;
    std::function<void()> body;
};

unsigned __stdcall ThreadEntry(void* state)
{
    static_cast<ThreadState*>(state)->body();
    return 0;
}

} // namespace

void* ThreadStart(std::function<void()> body, size_t stackBytes)
{
    auto* state = new (std::nothrow) ThreadState();
    if (!state) return nullptr;
    state->body = std::move(body);
    // Through the C runtime (its per-thread data is set up), the size a reservation.
    const uintptr_t handle = _beginthreadex(nullptr, static_cast<unsigned>(stackBytes), ThreadEntry, state,
                                            STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (handle == 0) {
        delete state;
        return nullptr;
    }
    state->handle = reinterpret_cast<HANDLE>(handle);
    return state;
}

void ThreadJoin(void* thread)
{
    if (!thread) return;
    auto* state = static_cast<ThreadState*>(thread);
    ::WaitForSingleObject(state->handle, INFINITE);
    ::CloseHandle(state->handle);
    delete state;
}

} // namespace Platform
