// The temporary files of this process (NAME.tmp-PID-N): the table the termination signals clean
// up from, the removal of those that processes which no longer exist left behind, and the lock
// an output group holds while it puts its files in place.
//
// The table is read by a signal handler, so it is a fixed array of slots holding pointers to
// copies of the paths: a path is copied before its slot is filled and freed only after its slot
// was emptied, and the handler only reads slots and calls unlink, kill, sigaction, sigprocmask
// and raise (all safe in a signal handler).
#include "platform/Platform.h"
#include "platform/PlatformInternal.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform {

namespace {

// Temporary files that live at once: an output group's files and the second names of their
// previous versions, the run's report. Beyond this a file is not in the table (a signal then
// leaves it for the next conversion to remove).
constexpr size_t kTemporarySlots = 64;
std::atomic<char*> g_temporary[kTemporarySlots];

// Worker processes of this one, ended with the signal that ends it.
constexpr size_t kChildSlots = 256;
std::atomic<pid_t> g_children[kChildSlots];

constexpr int kTerminationSignals[] = {SIGTERM, SIGINT, SIGHUP};

void OnTerminationSignal(int signalNumber)
{
    const int savedErrno = errno;
    for (std::atomic<char*>& slot : g_temporary) {
        char* path = slot.load();
        if (path) ::unlink(path);
    }
    for (std::atomic<pid_t>& child : g_children) {
        const pid_t pid = child.load();
        if (pid > 0) ::kill(pid, signalNumber);
    }
    // End as the signal ends a process, so that the parent sees it (status 128 + signal).
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    ::sigaction(signalNumber, &byDefault, nullptr);
    sigset_t unblock;
    sigemptyset(&unblock);
    sigaddset(&unblock, signalNumber);
    ::sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
    ::raise(signalNumber);
    errno = savedErrno;
}

} // namespace

void TrackTemporary(const std::string& path)
{
    char* copy = ::strdup(path.c_str());
    if (!copy) return;
    for (std::atomic<char*>& slot : g_temporary) {
        char* expected = nullptr;
        if (slot.compare_exchange_strong(expected, copy)) return;
    }
    std::free(copy); // the table is full: not cleaned up on a signal
}

void ForgetTemporary(const std::string& path)
{
    for (std::atomic<char*>& slot : g_temporary) {
        char* held = slot.load();
        if (held && path == held) {
            slot.store(nullptr);
            std::free(held);
            return;
        }
    }
}

void RemoveStaleTemporaryFiles(const std::string& folder)
{
    // Once per folder and process: a conversion that writes many outputs into one folder reads
    // it once.
    static std::mutex mutex;
    static std::set<std::string> done;
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (!done.insert(folder).second) return;
    }
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) return;
    const long self = static_cast<long>(::getpid());
    const time_t now = std::time(nullptr);
    while (const dirent* entry = ::readdir(dir)) {
        const long pid = TemporaryOwner(entry->d_name);
        if (pid <= 0 || pid == self) continue;
        // A process of that number exists here (or may: no permission to ask): not stale.
        if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
        const std::string path = (folder.empty() ? std::string() : folder == "/" ? folder : folder + "/") + entry->d_name;
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        // Another machine's process on shared storage has a number of its own that says
        // nothing here: a file written within the last minute may still be in use.
        if (now - st.st_mtime < kStaleTemporarySeconds) continue;
        ::unlink(path.c_str());
    }
    ::closedir(dir);
}

bool IsTemporaryFileName(std::u16string_view name)
{
    return TemporaryOwner(Utf16ToUtf8(name)) > 0 || Utf16ToUtf8(name).ends_with(kLockSuffix);
}

void InstallTerminationCleanup()
{
    for (const int s : kTerminationSignals) {
        struct sigaction action {};
        // A signal that was ignored when the process started (nohup) stays ignored.
        if (::sigaction(s, nullptr, &action) == 0 && action.sa_handler == SIG_IGN) continue;
        action = {};
        action.sa_handler = OnTerminationSignal;
        sigemptyset(&action.sa_mask);
        for (const int other : kTerminationSignals) sigaddset(&action.sa_mask, other);
        ::sigaction(s, &action, nullptr);
    }
}

void TrackChild(long pid, bool add)
{
    for (std::atomic<pid_t>& slot : g_children) {
        pid_t expected = add ? 0 : static_cast<pid_t>(pid);
        if (slot.compare_exchange_strong(expected, add ? static_cast<pid_t>(pid) : 0)) return;
    }
}

TerminationHold::TerminationHold()
{
    sigset_t block;
    sigemptyset(&block);
    for (const int s : kTerminationSignals) sigaddset(&block, s);
    static_assert(sizeof(m_previous) >= sizeof(sigset_t));
    ::sigprocmask(SIG_BLOCK, &block, reinterpret_cast<sigset_t*>(m_previous));
}

TerminationHold::~TerminationHold()
{
    ::sigprocmask(SIG_SETMASK, reinterpret_cast<const sigset_t*>(m_previous), nullptr);
}

FileHandle LockOutputs(std::u16string_view firstOutput, int* outError, std::u16string* outLockPath)
{
    const std::string lockPath = SystemPath(firstOutput) + std::string(kLockSuffix);
    outLockPath->clear();
    // The lock file is removed by whoever held it; one that was removed (or replaced) while this
    // process waited for it is opened again, so that every holder locks the file of that name.
    for (int attempt = 0; attempt < 1000; ++attempt) {
        // From the open on, the file may be this process's own: until it is locked and in the
        // table, a termination signal waits (it would leave the file behind). Only a wait for
        // another holder, who removes the file when done, lets the signals through.
        std::optional<TerminationHold> hold(std::in_place);
        const int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (outError) *outError = errno;
            return kInvalidFile;
        }
        int locked = ::flock(fd, LOCK_EX | LOCK_NB);
        if (locked != 0 && errno == EWOULDBLOCK) {
            hold.reset();
            while ((locked = ::flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
            }
            hold.emplace();
        }
        struct stat held {}, named {};
        if (locked == 0 && ::fstat(fd, &held) == 0 && ::stat(lockPath.c_str(), &named) == 0 &&
            held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
            // Held: a signal from now on removes it (never while another process may hold it).
            TrackTemporary(lockPath);
            *outLockPath = Utf8ToUtf16(lockPath);
            if (outError) *outError = 0;
            return fd;
        }
        const int error = locked == 0 ? 0 : errno;
        ::close(fd);
        if (locked != 0) {
            if (outError) *outError = error;
            return kInvalidFile;
        }
    }
    if (outError) *outError = EAGAIN;
    return kInvalidFile;
}

void UnlockOutputs(FileHandle lock, std::u16string_view lockPath)
{
    if (lock == kInvalidFile) return;
    const std::string path = SystemPath(lockPath);
    ::unlink(path.c_str()); // while still held: the next holder opens a new file
    ForgetTemporary(path);
    ::close(static_cast<int>(lock));
}

} // namespace Platform
