// The temporary files of this process on Windows (NAME.tmp-PID-N): the table that Ctrl+C, Ctrl+Break
// and closing the console clean up from, the removal of those that processes which no longer
// exist left behind, and the lock an output group holds while it puts its files in place
// (LockFileEx on NAME.tmp-lock).
//
// Windows calls the console control handler on a thread of its own, so the table is a plain set
// behind a mutex; a hold is a count the handler waits for.
#include "platform/Platform.h"
#include "platform/PlatformInternal.h"
#include "platform/PlatformWindows.h"

#include <windows.h>

#include <atomic>
#include <ctime>
#include <mutex>
#include <set>

namespace Platform {

namespace {

std::mutex g_tableLock;
std::set<std::string>& Table()
{
    static std::set<std::string> table;
    return table;
}

std::atomic<int> g_holds {0};
std::atomic<bool> g_terminating {false};

bool ProcessExists(long pid)
{
    const HANDLE h = ::OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
    if (!h) return ::GetLastError() != ERROR_INVALID_PARAMETER; // denied: it exists
    const bool running = ::WaitForSingleObject(h, 0) == WAIT_TIMEOUT;
    ::CloseHandle(h);
    return running;
}

BOOL WINAPI OnConsoleControl(DWORD event)
{
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT && event != CTRL_LOGOFF_EVENT &&
        event != CTRL_SHUTDOWN_EVENT)
        return FALSE;
    // No new output group starts; one being put in place lands first.
    g_terminating = true;
    while (g_holds.load() > 0) ::Sleep(5);
    {
        std::lock_guard<std::mutex> guard(g_tableLock);
        for (const std::string& path : Table()) ::DeleteFileW(WindowsPath(Utf8ToUtf16(path)).c_str());
        Table().clear();
    }
    return FALSE; // the default handler ends the process (STATUS_CONTROL_C_EXIT)
}

} // namespace

void TrackTemporary(const std::string& path)
{
    std::lock_guard<std::mutex> guard(g_tableLock);
    Table().insert(path);
}

void ForgetTemporary(const std::string& path)
{
    std::lock_guard<std::mutex> guard(g_tableLock);
    Table().erase(path);
}

void RemoveStaleTemporaryFiles(const std::string& folder)
{
    static std::mutex mutex;
    static std::set<std::string> done;
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (!done.insert(folder).second) return;
    }
    const long self = static_cast<long>(::GetCurrentProcessId());
    const int64_t now = static_cast<int64_t>(std::time(nullptr));
    const std::string prefix = folder.empty() ? std::string() : (folder.back() == '/' || folder.back() == '\\') ? folder : folder + "/";
    EnumerateFiles(Utf8ToUtf16(folder), [&](std::u16string_view name) {
        const std::string utf8 = Utf16ToUtf8(name);
        const long pid = TemporaryOwner(utf8);
        if (pid <= 0 || pid == self || ProcessExists(pid)) return;
        const std::u16string path = Utf8ToUtf16(prefix + utf8);
        int64_t modified = 0;
        // Another machine's process on shared storage may still be writing it.
        if (!GetFileSizeAndTime(path, nullptr, &modified) || now - modified < kStaleTemporarySeconds) return;
        ::DeleteFileW(WindowsPath(path).c_str());
    });
}

bool IsTemporaryFileName(std::u16string_view name)
{
    const std::string utf8 = Utf16ToUtf8(name);
    return TemporaryOwner(utf8) > 0 || utf8.ends_with(kLockSuffix);
}

void InstallTerminationCleanup()
{
    ::SetConsoleCtrlHandler(OnConsoleControl, TRUE);
}

// The workers share the console and get its control events themselves.
void TrackChild(long, bool)
{
}

TerminationHold::TerminationHold() : m_previous {}
{
    ++g_holds;
    if (g_terminating) {
        // The handler is cleaning up and the process is about to end: nothing new starts.
        --g_holds;
        for (;;) ::Sleep(INFINITE);
    }
}

TerminationHold::~TerminationHold()
{
    --g_holds;
}

FileHandle LockOutputs(std::u16string_view firstOutput, int* outError, std::u16string* outLockPath)
{
    std::u16string lockPath(firstOutput);
    lockPath += Utf8ToUtf16(std::string(kLockSuffix));
    outLockPath->clear();
    const std::wstring sys = WindowsPath(lockPath);
    // The holder removes the lock file when done; Windows keeps a removed name until its last
    // handle closes, and refuses to open it meanwhile: that is waited out too.
    DWORD error = ERROR_ACCESS_DENIED;
    for (int attempt = 0; attempt < 2000; ++attempt) {
        const HANDLE h = ::CreateFileW(sys.c_str(), GENERIC_READ | GENERIC_WRITE,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                       FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE) {
            error = ::GetLastError();
            if (error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) break;
            ::Sleep(10);
            continue;
        }
        OVERLAPPED whole {};
        if (!::LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &whole)) {
            error = ::GetLastError();
            ::CloseHandle(h);
            break;
        }
        // Held, and still the file of that name (not one its holder removed while this waited).
        BY_HANDLE_FILE_INFORMATION held {};
        FileId named;
        if (::GetFileInformationByHandle(h, &held) && GetFileId(lockPath, &named) &&
            named.device == held.dwVolumeSerialNumber &&
            named.inode == ((static_cast<uint64_t>(held.nFileIndexHigh) << 32) | held.nFileIndexLow)) {
            TrackTemporary(Utf16ToUtf8(lockPath));
            *outLockPath = lockPath;
            if (outError) *outError = 0;
            return reinterpret_cast<FileHandle>(h);
        }
        ::UnlockFileEx(h, 0, 1, 0, &whole);
        ::CloseHandle(h);
    }
    if (outError) *outError = static_cast<int>(error);
    return kInvalidFile;
}

void UnlockOutputs(FileHandle lock, std::u16string_view lockPath)
{
    if (lock == kInvalidFile) return;
    const HANDLE h = reinterpret_cast<HANDLE>(lock);
    ::DeleteFileW(WindowsPath(lockPath).c_str()); // while still held: the next holder opens a new file
    ForgetTemporary(Utf16ToUtf8(lockPath));
    OVERLAPPED whole {};
    ::UnlockFileEx(h, 0, 1, 0, &whole);
    ::CloseHandle(h);
}

} // namespace Platform
