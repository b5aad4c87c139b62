// The thin layer over the operating system. Everything above src/platform reaches the
// system only through these functions; no other folder includes a system header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace Platform {

// ---- Text --------------------------------------------------------------------------------
// UTF-8 -> UTF-16. Bytes that are not valid UTF-8 become lone surrogates U+DC00+byte, so
// that Utf16ToUtf8(Utf8ToUtf16(x)) == x for any byte string x.
std::u16string Utf8ToUtf16(std::string_view bytes);
// The same, appended to `out` (whose room is kept from call to call).
void AppendUtf8AsUtf16(std::u16string& out, std::string_view bytes);
// UTF-16 -> UTF-8. A lone surrogate U+DC80..U+DCFF turns back into its byte; other lone
// surrogates are written in the generalised three-byte form.
std::string Utf16ToUtf8(std::u16string_view text);
// One code point (at most U+10FFFF) appended as UTF-8; a surrogate in the generalised
// three-byte form.
void AppendUtf8(std::string& out, uint32_t codePoint);
// UTF-16 -> the wide characters of a stream. Where wchar_t holds a code point (32 bits), a pair
// becomes one character; where it holds a UTF-16 unit (16 bits, Windows), the units are kept as
// they are, a pair as its two units. Lone surrogates stay single characters.
std::wstring Utf16ToWide(std::u16string_view text);

// ---- Files -------------------------------------------------------------------------------
using FileHandle = intptr_t;
constexpr FileHandle kInvalidFile = -1;

enum class OpenMode {
    ReadExisting,    // read, the file must exist
    WriteCreateNew,  // write, fails when it exists
    WriteTruncate,   // write, created or replaced
    WriteExisting,   // write, the file must exist, kept
    WriteAlways,     // write, created when missing, kept
    WriteTruncateExisting, // write, must exist, truncated
};

// The error of an input that is not a regular file (a FIFO, a device, a socket, or a file of the
// system's own file systems such as /proc): reading it could block or give made-up content.
constexpr int kErrorNotRegularFile = -2;
// kErrorNotRegularFile, or the error of a folder opened as a file.
bool IsNotRegularFileError(int error);

// Paths are UTF-16; '\' is turned into '/' before the system sees them. ReadExisting never
// blocks in the open and takes only regular files (or symbolic links to them); anything else
// fails with kErrorNotRegularFile (EISDIR for a folder).
FileHandle FileOpen(std::u16string_view path, OpenMode mode, int* outError);
void FileClose(FileHandle file);
// Opens a new, empty file beside `path` that FileReplace(*outTempPath, *outFinalPath) later
// puts in its place, so that an existing file of that name stays whole until the new one is
// complete. Fails like a direct open would when `path` names a folder or a file that may not be
// written. When `path` is a symbolic link (or a chain of them), *outFinalPath is the file the
// chain ends at and the temporary file is made in that file's folder: the link stays, its
// target is replaced in one rename. Otherwise *outFinalPath is `path`.
FileHandle FileOpenReplacing(std::u16string_view path, int* outError, std::u16string* outTempPath,
                             std::u16string* outFinalPath);
// The temporary name for `path` (UTF-8, '/' separated): NAME.tmp-PID-N in the same folder, NAME
// shortened so that the file name stays within 255 bytes.
std::string TemporaryName(const std::string& path, unsigned long number);
// A name this program gives its own files while it writes (NAME.tmp-PID-N, and the lock file
// NAME.tmp-lock of an output group): never an input of a run.
bool IsTemporaryFileName(std::u16string_view name);
// Locks the output group whose first output is `firstOutput` against other processes that
// write the same files: a lock file beside it (firstOutput + ".tmp-lock", flock), waited for
// while another process holds it. kInvalidFile with *outError when it cannot be had.
FileHandle LockOutputs(std::u16string_view firstOutput, int* outError, std::u16string* outLockPath);
// Removes the lock file and releases the lock.
void UnlockOutputs(FileHandle lock, std::u16string_view lockPath);
// Keeps the existing file `path` under a second name (a hard link beside it, *outCopyPath), so
// that it can be put back after `path` was replaced. True with *outCopyPath empty when there is
// no such file; false with *outError when the copy cannot be made.
bool FileKeepCopy(std::u16string_view path, std::u16string* outCopyPath, int* outError);
// Renames tempPath to path, replacing it.
bool FileReplace(std::u16string_view tempPath, std::u16string_view path, int* outError);
void FileRemove(std::u16string_view path);
// Reads up to `size` bytes, retrying short reads until end of file. Returns the bytes read;
// *outError is 0 unless the system reported an error.
size_t FileRead(FileHandle file, void* buffer, size_t size, int* outError);
size_t FileWrite(FileHandle file, const void* buffer, size_t size, int* outError);
// Size in bytes, or -1.
int64_t FileSize(FileHandle file);
// Current position, or -1.
int64_t FileTell(FileHandle file);
bool FileFlush(FileHandle file);
// Sets aside room on the disk for the `size` bytes about to be written to a new file (the size
// the file reports is unchanged): the system places the blocks now instead of when the file is
// put in place. False when it cannot (the writes then go on as before and find out for
// themselves, a full disk included).
bool FileReserve(FileHandle file, uint64_t size);
// Reads a whole file into outBytes; false when it cannot be opened or read.
bool ReadWholeFile(std::u16string_view path, std::string& outBytes);

// ---- Memory ------------------------------------------------------------------------------
// A buffer for a whole large file (the byte-swap processor's input): for sizes of several
// megabytes it is placed so that the system may back it with large pages, which halves the cost
// of first touching it. Null when it cannot be had. Free with FreeLargeBuffer.
void* AllocateLargeBuffer(size_t size);
void FreeLargeBuffer(void* buffer);
// A read-only view of the first `size` bytes of a file open for reading, read from the system's
// file cache as its pages are first touched (so only the parts read cost memory). Null when the
// system gives none (size 0, or the file cannot be mapped): read the file instead then. Release
// with UnmapFileView. On Linux a file cut short by another program while it is viewed makes a
// read past its new end fail hard (the system's SIGBUS); Windows refuses such a cut.
const void* MapFileView(FileHandle file, size_t size);
void UnmapFileView(const void* view, size_t size);

// Creates one folder. True when it was created; false with *outError otherwise
// (*outAlreadyExists is set when the folder was already there).
bool CreateFolder(std::u16string_view path, int* outError, bool* outAlreadyExists);
// Calls onFile with the name (not the full path) of every regular file, or symbolic link to
// a regular file, directly in `folder`, in the order the system returns them. A folder that
// cannot be read gives nothing and returns false with *outError (when given).
bool EnumerateFiles(std::u16string_view folder, const std::function<void(std::u16string_view)>& onFile,
                    int* outError = nullptr);
// The identity of the file a path names, links followed: two paths name the same file when
// their identities are equal (hard links, symbolic links and ".." included).
struct FileId {
    uint64_t device = 0;
    uint64_t inode = 0;
    bool operator==(const FileId&) const = default;
    bool operator<(const FileId& o) const { return device != o.device ? device < o.device : inode < o.inode; }
};
// False when nothing exists at `path`.
bool GetFileId(std::u16string_view path, FileId* outId);
// Something (a file, a folder, ...) exists at `path`.
bool PathExists(std::u16string_view path);
// Size in bytes and last modification (seconds since 1970) of a regular file; false when none.
bool GetFileSizeAndTime(std::u16string_view path, int64_t* outSize, int64_t* outModified);
// Sets a file's modification time to now (the cache's "last used").
void TouchFile(std::u16string_view path);
// Text of a system error code.
std::u16string ErrorText(int error);

// ---- Process -----------------------------------------------------------------------------
// A tracer (debugger) is attached to this process.
bool IsDebuggerPresent();
// Stops in the attached debugger (SIGTRAP); returns when it resumes the process.
void DebugBreak();
// A write past the process's file-size limit fails with EFBIG (like a full disk) instead of
// ending the process with SIGXFSZ.
void IgnoreFileSizeSignal();
// SIGTERM, SIGINT and SIGHUP remove this process's temporary files (outputs being written,
// second names of previous versions, a held output lock), end its worker processes with the same
// signal, and end the process by that signal (status 128 + signal). A signal that was ignored
// when the process started stays ignored.
void InstallTerminationCleanup();
// While one lives, those signals wait (an output group lands whole or not at all); they arrive
// when the last one ends.
class TerminationHold {
public:
    TerminationHold();
    ~TerminationHold();
    TerminationHold(const TerminationHold&) = delete;
    TerminationHold& operator=(const TerminationHold&) = delete;

private:
    alignas(8) unsigned char m_previous[128]; // the signal mask before
};
// Flushes standard output and standard error, then ends the process at once, no destructors.
[[noreturn]] void ExitProcessNow(int code);
// Abnormal termination of the runtime (abort()).
[[noreturn]] void AbortProcess();
// Value of an environment variable, or empty when unset.
std::string GetEnvironment(const char* name);
// Changes the working folder (tests and tools).
bool SetWorkingFolder(std::u16string_view path);
// The program's arguments after its name, as UTF-8 bytes: argv on Linux; on Windows the wide
// command line, so that names outside the ANSI code page survive.
std::vector<std::string> CommandLineArguments(int argc, const char* const* argv);

// Seconds from a fixed point (a monotonic clock).
double MonotonicSeconds();

// ---- Threads -----------------------------------------------------------------------------
// A thread whose stack reserves `stackBytes` of address space (raised to the system's least),
// for helpers that need little: the system's default reservation (8 MiB on Linux) counts
// against a limit on the process's address space. `body` must not throw. Null when no thread
// can be had.
void* ThreadStart(std::function<void()> body, size_t stackBytes);
// Waits for the thread to end and frees what it held (null is fine).
void ThreadJoin(void* thread);
// Runs work(0..taskCount-1) in `workers` child processes of this one, each task in one of them,
// handing out the next task to whichever child is free. onResult(index, finished, bytes) gets,
// in this process, what work returned (finished false when the child ended before it could
// answer); when it returns false no further task is handed out. Returns after every child has
// ended. Standard output and error are flushed before the children start. On Windows a child is
// this program started again with the same command line (there is no fork): it must reach this
// call with the same tasks, so the tasks must follow from the command line and the files alone.
void RunInWorkers(int workers, size_t taskCount, const std::function<std::string(size_t)>& work,
                  const std::function<bool(size_t, bool, const std::string&)>& onResult);

// ---- Libraries -----------------------------------------------------------------------------
// A shared library loaded when first needed (one that only some runs use, such as the HTTP
// client of a remote cache, so that every other run starts without it). Null when it cannot be
// loaded; *outWhy (when given) says why.
void* LoadSharedLibrary(const char* name, std::string* outWhy = nullptr);
// A function or object of a loaded library, or null.
void* SharedLibrarySymbol(void* library, const char* name);

// ---- Console -----------------------------------------------------------------------------
// Wide text printed as UTF-8. Standard output is buffered; standard error is not.
void PrintOut(std::u16string_view text);
void PrintErr(std::u16string_view text);
// 8-bit text printed as it stands.
void PrintOut8(std::string_view text);
void PrintErr8(std::string_view text);
void FlushConsole();
// While a capture is set, the four print functions above hand their bytes to it instead of the
// streams (a worker process sends them to the process that prints). Null ends the capture.
using ConsoleCapture = std::function<void(bool toStandardError, std::string_view bytes)>;
void SetConsoleCapture(ConsoleCapture capture);
// Writes to the stream itself, whatever capture is set (a capture that also shows what it keeps).
void WriteStandard8(bool toStandardError, std::string_view bytes);
// The stream is a terminal (not a pipe or a file).
bool IsTerminal(bool standardError);
// A line on standard error that the next one overwrites, shown only on a terminal: every print
// above first erases it. Empty text erases it.
void SetStatusLine(std::string_view text);

// ---- Debugger output ---------------------------------------------------------------------
// Stand-in for the debugger output channel: standard error while a debugger is attached;
// otherwise the sink named by ASSETPROC_LOG ("stderr", or a file path to append to), or
// nowhere. Never standard output.
void DebugOutput(std::u16string_view line);
// False when DebugOutput would drop every line (callers may skip formatting them).
bool DebugOutputActive();

// ---- Digests -----------------------------------------------------------------------------
// SHA-256 from the system's cryptography library (libcrypto on Linux, CNG on Windows). Begin
// gives a context, or null when none can be had; Finish writes the 32-byte digest once, false
// when it fails; End frees the context (null is fine).
void* Sha256Begin();
void Sha256Update(void* context, const void* bytes, size_t size);
bool Sha256Finish(void* context, unsigned char (&digest)[32]);
void Sha256End(void* context);

} // namespace Platform
