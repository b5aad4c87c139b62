/*
 * Linux side of the platform layer. Paths arrive as UTF-16 and become UTF-8 byte paths through
 * SystemPath. Files are opened, read and written whole, mapped, listed and described by plain
 * POSIX calls. A file is replaced safely in steps: FileOpenReplacing creates a registered
 * temporary beside the file (the link's target when the path is a link), the caller writes it, and
 * FileReplace renames it over the file, or FileRemove deletes it. The stream and log-sink calls at
 * the end are what ConsolePrint.cpp and LogSink.cpp use, and threads are pthreads wrapped behind
 * an opaque handle.
 */
#include "platform/Platform.h"
#include "platform/PlatformInternal.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <utility>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

namespace Platform {

// Converts to UTF-8 and turns every backslash into a slash, so "out\\a.bin" becomes "out/a.bin"; a
// path given here can therefore never name a file whose name contains a backslash.
std::string SystemPath(std::u16string_view path)
{
    std::string bytes = Utf16ToUtf8(path);
    for (char& c : bytes)
        if (c == '\\') c = '/';
    return bytes;
}

namespace {

// The system's file systems that look like regular files but are not: their files report a size
// of 0 or a made-up one and are produced while they are read.
bool IsSystemFileSystem(int fd)
{
    constexpr long kProc = 0x9fa0, kSys = 0x62656572, kDebug = 0x64626720, kTrace = 0x74726163, kSecurity = 0x73636673,
                   kCgroup = 0x27e0eb, kCgroup2 = 0x63677270, kConfig = 0x62656570;
    struct statfs fs {};
    // When fstatfs fails the file counts as an ordinary one and the open goes on.
    if (::fstatfs(fd, &fs) != 0) return false;
    const long type = static_cast<long>(fs.f_type);
    return type == kProc || type == kSys || type == kDebug || type == kTrace || type == kSecurity ||
           type == kCgroup || type == kCgroup2 || type == kConfig;
}

} // namespace

FileHandle FileOpen(std::u16string_view path, OpenMode mode, int* outError)
{
    // O_CLOEXEC on every open keeps the descriptor from passing to programs started later by exec.
    int flags = O_CLOEXEC;
    switch (mode) {
    // Never blocks: a FIFO without a writer opens at once and is then refused below.
    case OpenMode::ReadExisting: flags |= O_RDONLY | O_NONBLOCK; break;
    case OpenMode::WriteCreateNew: flags |= O_WRONLY | O_CREAT | O_EXCL; break;
    case OpenMode::WriteTruncate: flags |= O_WRONLY | O_CREAT | O_TRUNC; break;
    case OpenMode::WriteExisting: flags |= O_WRONLY; break;
    case OpenMode::WriteAlways: flags |= O_WRONLY | O_CREAT; break;
    case OpenMode::WriteTruncateExisting: flags |= O_WRONLY | O_TRUNC; break;
    }
    const std::string sys = SystemPath(path);
    // The 0666 mode is used only when O_CREAT creates the file, and the process umask narrows it.
    const int fd = ::open(sys.c_str(), flags, 0666);
    if (fd < 0) {
        if (outError) *outError = errno;
        return kInvalidFile;
    }
    // Directories are refused in every mode; for reading, anything but a regular file on an
    // ordinary file system gets kErrorNotRegularFile, which IsNotRegularFileError and ErrorText
    // recognise.
    struct stat st {};
    int refused = 0;
    if (::fstat(fd, &st) != 0) refused = errno;
    else if (S_ISDIR(st.st_mode)) refused = EISDIR;
    else if (mode == OpenMode::ReadExisting && (!S_ISREG(st.st_mode) || IsSystemFileSystem(fd))) refused = kErrorNotRegularFile;
    if (refused != 0) {
        ::close(fd);
        if (outError) *outError = refused;
        return kInvalidFile;
    }
    // Only ReadExisting set O_NONBLOCK, so only it clears the flag again, letting later reads
    // block as usual.
    if (mode == OpenMode::ReadExisting) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (outError) *outError = 0;
    return fd;
}

namespace {

constexpr size_t kNameMax = 255; // bytes of one file name

// Index just past the last slash: "out/a.bin" gives 4, "a.bin" gives 0.
size_t NameStart(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? 0 : slash + 1;
}

// The file a chain of symbolic links ends at (the path itself when it is no link): relative
// targets are taken from the folder of the link that names them. False (ELOOP) after 40 links.
bool FollowLinks(std::string& ioPath, int* outError)
{
    for (int depth = 0; depth < 40; ++depth) {
        struct stat st {};
        if (::lstat(ioPath.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
        // One byte more than lstat's reported length, so a result that fills the whole buffer
        // shows the target was cut short; 4096 when the size reported is 0.
        std::string target(st.st_size > 0 ? static_cast<size_t>(st.st_size) + 1 : 4096, '\0');
        const ssize_t n = ::readlink(ioPath.c_str(), target.data(), target.size());
        if (n < 0 || static_cast<size_t>(n) >= target.size()) {
            if (outError) *outError = n < 0 ? errno : ENAMETOOLONG;
            return false;
        }
        target.resize(static_cast<size_t>(n));
        // An absolute target replaces the path; a relative one joins the link's folder, so "out/x"
        // pointing at "../y" becomes "out/../y".
        if (target.empty() || target[0] == '/') ioPath = target;
        else ioPath = ioPath.substr(0, NameStart(ioPath)) + target;
    }
    if (outError) *outError = ELOOP;
    return false;
}

} // namespace

std::string TemporaryName(const std::string& path, unsigned long number)
{
    // NAME.tmp-PID-N beside the file; the name is shortened so that the whole stays within the
    // file-name limit (O_EXCL keeps a shortened name from taking an existing file).
    const std::string suffix = ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(number);
    const size_t start = NameStart(path);
    const size_t nameLength = path.size() - start;
    // Example: a 250-byte name with an 11-byte suffix would give 261 > 255, so 244 bytes are kept
    // and the whole is exactly 255.
    const size_t keep = nameLength + suffix.size() <= kNameMax ? nameLength : kNameMax - suffix.size();
    return path.substr(0, start + keep) + suffix;
}

FileHandle FileOpenReplacing(std::u16string_view path, int* outError, std::u16string* outTempPath,
                             std::u16string* outFinalPath)
{
    // Both outputs must be non-null; they are cleared first so every failure leaves them empty.
    outTempPath->clear();
    outFinalPath->clear();
    std::string sys = SystemPath(path);
    // Through a symbolic link the link's target is replaced, in the target's own folder, and
    // the link stays a link.
    if (!FollowLinks(sys, outError)) return kInvalidFile;
    struct stat st {};
    // Looked up after links were followed, so this describes the file that will be replaced; false
    // means a new file will be created.
    const bool exists = ::lstat(sys.c_str(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode)) {
        if (outError) *outError = EISDIR;
        return kInvalidFile;
    }
    // Refused before any temporary exists when the current file cannot be written, passing on
    // access's errno.
    if (exists && ::access(sys.c_str(), W_OK) != 0) {
        if (outError) *outError = errno;
        return kInvalidFile;
    }
    if (sys.size() - NameStart(sys) > kNameMax) {
        if (outError) *outError = ENAMETOOLONG;
        return kInvalidFile;
    }
    // What killed processes left here goes first.
    const size_t nameStart = NameStart(sys);
    // The folder as a bare string: empty for a name without a folder, "/" for a file at the root,
    // otherwise without its trailing slash, so "/out/a.bin" gives "/out".
    RemoveStaleTemporaryFiles(nameStart == 0 ? std::string() : nameStart == 1 ? std::string("/") : sys.substr(0, nameStart - 1));
    // Kept across calls; together with the process id in TemporaryName it gives each attempt a
    // fresh name.
    static unsigned long counter = 0;
    // At most 100 names: only EEXIST moves on to the next number, any other error ends the call.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string temp = TemporaryName(sys, ++counter);
        // A termination signal between the creation and the table would leave the file.
        const TerminationHold hold;
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            TrackTemporary(temp);
            // The 07777 mask keeps the permission bits, including setuid, setgid and sticky, and
            // drops the file-type bits.
            if (exists) ::fchmod(fd, st.st_mode & 07777); // the replacement keeps the old file's mode
            *outTempPath = Utf8ToUtf16(temp);
            *outFinalPath = Utf8ToUtf16(sys);
            if (outError) *outError = 0;
            return fd;
        }
        if (errno != EEXIST) {
            if (outError) *outError = errno;
            return kInvalidFile;
        }
    }
    if (outError) *outError = EEXIST;
    return kInvalidFile;
}

// The copy is a hard link, so no bytes are copied and it shares the file's data; a missing file is
// no failure: true, error 0, empty copy path.
bool FileKeepCopy(std::u16string_view path, std::u16string* outCopyPath, int* outError)
{
    outCopyPath->clear();
    const std::string sys = SystemPath(path);
    struct stat st {};
    if (::lstat(sys.c_str(), &st) != 0) {
        if (outError) *outError = errno == ENOENT ? 0 : errno;
        return errno == ENOENT;
    }
    static unsigned long counter = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        // "a.bin" becomes "a.bin.old.tmp-PID-N", so the copy sits beside the file.
        const std::string copy = TemporaryName(sys + ".old", ++counter);
        const TerminationHold hold;
        if (::link(sys.c_str(), copy.c_str()) == 0) {
            TrackTemporary(copy);
            *outCopyPath = Utf8ToUtf16(copy);
            if (outError) *outError = 0;
            return true;
        }
        if (errno != EEXIST) break;
    }
    if (outError) *outError = errno;
    return false;
}

bool FileReplace(std::u16string_view tempPath, std::u16string_view path, int* outError)
{
    const std::string from = SystemPath(tempPath);
    // rename replaces the destination in one step within a file system; only on success is the
    // temporary forgotten, so a failed one stays registered.
    if (::rename(from.c_str(), SystemPath(path).c_str()) == 0) {
        ForgetTemporary(from);
        if (outError) *outError = 0;
        return true;
    }
    if (outError) *outError = errno;
    return false;
}

void FileRemove(std::u16string_view path)
{
    // The unlink result is not looked at; the path is forgotten either way.
    const std::string sys = SystemPath(path);
    ::unlink(sys.c_str());
    ForgetTemporary(sys);
}

void FileClose(FileHandle file)
{
    if (file != kInvalidFile) ::close(static_cast<int>(file));
}

namespace {

// Calls transfer(done) (a read or a write of the bytes from `done` on) until `size` bytes are
// done, the end is reached or an error other than an interruption comes; the bytes done.
template <typename Transfer>
size_t TransferWhole(size_t size, int* outError, Transfer transfer)
{
    // Example: size 100, read gives 60 then 0, so the result is 60 with error 0; a short count
    // without an error means the end was reached.
    if (outError) *outError = 0;
    size_t done = 0;
    while (done < size) {
        const ssize_t r = transfer(done);
        if (r < 0) {
            if (errno == EINTR) continue;
            if (outError) *outError = errno;
            break;
        }
        if (r == 0) break;
        done += static_cast<size_t>(r);
    }
    return done;
}

} // namespace

size_t FileRead(FileHandle file, void* buffer, size_t size, int* outError)
{
    auto* p = static_cast<char*>(buffer);
    return TransferWhole(size, outError, [&](size_t done) { return ::read(static_cast<int>(file), p + done, size - done); });
}

size_t FileWrite(FileHandle file, const void* buffer, size_t size, int* outError)
{
    const auto* p = static_cast<const char*>(buffer);
    return TransferWhole(size, outError, [&](size_t done) { return ::write(static_cast<int>(file), p + done, size - done); });
}

int64_t FileSize(FileHandle file)
{
    struct stat st {};
    if (::fstat(static_cast<int>(file), &st) != 0) return -1;
    return static_cast<int64_t>(st.st_size);
}

int64_t FileTell(FileHandle file)
{
    const off_t pos = ::lseek(static_cast<int>(file), 0, SEEK_CUR);
    return pos < 0 ? -1 : static_cast<int64_t>(pos);
}

bool FileReserve(FileHandle file, uint64_t size)
{
    // A zero size succeeds without a call; FALLOC_FL_KEEP_SIZE reserves blocks but leaves the size
    // FileSize reports unchanged.
    if (size == 0) return true;
    return ::fallocate(static_cast<int>(file), FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size)) == 0;
}

bool FileFlush(FileHandle file)
{
    // EINVAL and EROFS count as success: the descriptor does not support syncing.
    return ::fsync(static_cast<int>(file)) == 0 || errno == EINVAL || errno == EROFS;
}

void* AllocateLargeBuffer(size_t size)
{
    // 2 MiB pages: sizes below 8 MiB go to malloc; larger ones are rounded up to a multiple, e.g.
    // 9 MiB to 10 MiB, as aligned_alloc needs the size to be a multiple of the alignment. Both
    // kinds are released by FreeLargeBuffer's free.
    constexpr size_t kLargePage = size_t{2} << 20;
    if (size < 4 * kLargePage) return std::malloc(size ? size : 1);
    const size_t rounded = (size + kLargePage - 1) & ~(kLargePage - 1);
    void* buffer = std::aligned_alloc(kLargePage, rounded);
    if (buffer) ::madvise(buffer, rounded, MADV_HUGEPAGE); // a hint: failure changes nothing
    return buffer;
}

void FreeLargeBuffer(void* buffer)
{
    std::free(buffer);
}

const void* MapFileView(FileHandle file, size_t size)
{
    // mmap refuses a zero length, so an empty file gives no view; MAP_PRIVATE with PROT_READ never
    // writes back to the file.
    if (size == 0 || file == kInvalidFile) return nullptr;
    void* view = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, static_cast<int>(file), 0);
    return view == MAP_FAILED ? nullptr : view;
}

void UnmapFileView(const void* view, size_t size)
{
    if (view) ::munmap(const_cast<void*>(view), size);
}

bool CreateFolder(std::u16string_view path, int* outError, bool* outAlreadyExists)
{
    if (outAlreadyExists) *outAlreadyExists = false;
    const std::string sys = SystemPath(path);
    if (::mkdir(sys.c_str(), 0777) == 0) {
        if (outError) *outError = 0;
        return true;
    }
    const int error = errno;
    if (outError) *outError = error;
    // outAlreadyExists is true only when the existing entry is a folder (stat follows links); the
    // call still returns false.
    if (error == EEXIST && outAlreadyExists) {
        struct stat st {};
        *outAlreadyExists = ::stat(sys.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    }
    return false;
}

bool EnumerateFiles(std::u16string_view folder, const std::function<void(std::u16string_view)>& onFile,
                    int* outError)
{
    const std::string sys = SystemPath(folder);
    // An empty folder path lists the current folder.
    DIR* dir = ::opendir(sys.empty() ? "." : sys.c_str());
    if (!dir) {
        if (outError) *outError = errno;
        return false;
    }
    const int dirFd = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
        bool isFile = entry->d_type == DT_REG;
        // Links and entries of unknown type are looked up with fstatat, which follows links: a
        // link to a regular file counts as a file, a broken link is skipped.
        if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
            struct stat st {};
            isFile = ::fstatat(dirFd, name, &st, 0) == 0 && S_ISREG(st.st_mode);
        }
        if (isFile) onFile(Utf8ToUtf16(name));
    }
    ::closedir(dir);
    return true;
}

bool GetFileId(std::u16string_view path, FileId* outId)
{
    const std::string sys = SystemPath(path);
    struct stat st {};
    // An empty path is refused without asking the system.
    if (sys.empty() || ::stat(sys.c_str(), &st) != 0) return false;
    if (outId) {
        outId->device = static_cast<uint64_t>(st.st_dev);
        outId->inode = static_cast<uint64_t>(st.st_ino);
    }
    return true;
}

bool GetFileSizeAndTime(std::u16string_view path, int64_t* outSize, int64_t* outModified)
{
    const std::string sys = SystemPath(path);
    struct stat st {};
    if (sys.empty() || ::stat(sys.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    if (outSize) *outSize = static_cast<int64_t>(st.st_size);
    // st_mtime is in whole seconds.
    if (outModified) *outModified = static_cast<int64_t>(st.st_mtime);
    return true;
}

// Sets both access and modification times to now; errors are ignored.
void TouchFile(std::u16string_view path)
{
    const std::string sys = SystemPath(path);
    ::utimensat(AT_FDCWD, sys.c_str(), nullptr, 0);
}

bool PathExists(std::u16string_view path)
{
    const std::string sys = SystemPath(path);
    struct stat st {};
    return !sys.empty() && ::stat(sys.c_str(), &st) == 0;
}

bool IsNotRegularFileError(int error)
{
    return error == kErrorNotRegularFile || error == EISDIR;
}

std::u16string ErrorText(int error)
{
    if (error == kErrorNotRegularFile) return u"Not a regular file";
    return Utf8ToUtf16(std::strerror(error));
}

bool IsDebuggerPresent()
{
    // A non-zero TracerPid in the process's status file means a tracer is attached; when the file
    // cannot be read the answer is false.
    std::FILE* f = std::fopen("/proc/self/status", "r");
    if (!f) return false;
    char line[256];
    bool traced = false;
    while (std::fgets(line, sizeof line, f)) {
        if (std::strncmp(line, "TracerPid:", 10) == 0) {
            traced = std::strtol(line + 10, nullptr, 10) != 0;
            break;
        }
    }
    std::fclose(f);
    return traced;
}

void DebugBreak()
{
    std::raise(SIGTRAP);
}

void IgnoreFileSizeSignal()
{
    ::signal(SIGXFSZ, SIG_IGN);
}

void ExitProcessNow(int code)
{
    // _exit runs no atexit handlers and no stdio flush, so these two flushes are the only ones
    // buffered output gets.
    std::fflush(stdout);
    std::fflush(stderr);
    ::_exit(code);
}

void AbortProcess()
{
    std::fflush(stdout);
    std::fflush(stderr);
    std::abort();
}

std::string GetEnvironment(const char* name)
{
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

bool SetWorkingFolder(std::u16string_view path)
{
    return ::chdir(SystemPath(path).c_str()) == 0;
}

// ---- Console: the stream calls (ConsolePrint.cpp prints) -----------------------------------

void WriteStream(bool toStandardError, std::string_view bytes)
{
    std::fwrite(bytes.data(), 1, bytes.size(), toStandardError ? stderr : stdout);
}

void EraseStatusLine()
{
    // Carriage return, then the ANSI erase-to-end-of-line sequence.
    std::fputs("\r\x1b[K", stderr);
}

bool IsTerminal(bool standardError)
{
    return ::isatty(standardError ? STDERR_FILENO : STDOUT_FILENO) == 1;
}

void SetStatusLine(std::string_view text)
{
    // Shown only when standard error is a terminal and nothing captures the console; standard
    // output is flushed first so its text stays before the status line.
    if (ConsoleCaptured() || !IsTerminal(true)) return;
    std::fflush(stdout);
    std::string line = "\r";
    line.append(text);
    line.append("\x1b[K");
    std::fwrite(line.data(), 1, line.size(), stderr);
    // Empty text erases the line, so afterwards no line counts as shown.
    SetStatusLineShown(!text.empty());
}

// ---- The log's sink: the calls (LogSink.cpp decides) ----------------------------------------

bool SendLogLineToDebugger(std::u16string_view, const std::string& bytes)
{
    // The debugger's channel here is standard error.
    WriteLogLineToStandardError(bytes);
    return true;
}

void WriteLogLineToStandardError(const std::string& bytes)
{
    WriteStream(true, bytes);
}

void AppendLogLine(const std::string& path, const std::string& bytes)
{
    // Opened for each line with O_APPEND, so every line lands at the current end; if the open
    // fails the line is dropped.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    if (fd < 0) return;
    FileWrite(fd, bytes.data(), bytes.size(), nullptr);
    ::close(fd);
}

// ---- Threads ----

namespace {

struct ThreadState {
    pthread_t id{};
    std::function<void()> body;
};

void* ThreadEntry(void* state)
{
    static_cast<ThreadState*>(state)->body();
    return nullptr;
}

} // namespace

void* ThreadStart(std::function<void()> body, size_t stackBytes)
{
    // The state owns the body and is the handle returned to the caller; ThreadJoin deletes it.
    auto* state = new (std::nothrow) ThreadState();
    if (!state) return nullptr;
    state->body = std::move(body);
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) {
        delete state;
        return nullptr;
    }
    // Smaller sizes are raised to PTHREAD_STACK_MIN, which pthread_attr_setstacksize would refuse.
    const size_t least = PTHREAD_STACK_MIN;
    pthread_attr_setstacksize(&attributes, stackBytes < least ? least : stackBytes);
    const int error = pthread_create(&state->id, &attributes, ThreadEntry, state);
    pthread_attr_destroy(&attributes);
    if (error != 0) {
        delete state;
        return nullptr;
    }
    return state;
}

// Waits for the thread, then frees its state, so each handle is joined once; a null handle is
// ignored.
void ThreadJoin(void* thread)
{
    if (!thread) return;
    auto* state = static_cast<ThreadState*>(thread);
    pthread_join(state->id, nullptr);
    delete state;
}

} // namespace Platform
