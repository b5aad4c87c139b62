// What the files of src/platform share and nothing above them sees.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace Platform {

// The path as the system takes it: UTF-8, every '\\' turned into '/'.
std::string SystemPath(std::u16string_view path);

// The lock file of an output group: the group's first output with this ending.
inline constexpr std::string_view kLockSuffix = ".tmp-lock";
// A temporary file of a process that does not exist here is removed only once it was left
// alone this long (another machine's process on shared storage may still be writing it).
inline constexpr long kStaleTemporarySeconds = 60;

// The PID in a temporary name ending in ".tmp-PID-N", or 0 for any other name (TemporaryNames.cpp).
long TemporaryOwner(std::string_view name);

// The termination signals remove the files in this table (TemporaryFiles.cpp).
void TrackTemporary(const std::string& path);
void ForgetTemporary(const std::string& path);
// Removes the temporary files (NAME.tmp-PID-N) in `folder` whose process does not exist and that
// were not modified for kStaleTemporarySeconds; once per folder and process.
void RemoveStaleTemporaryFiles(const std::string& folder);
// A worker process that the termination signals end too (add), or that ended (remove).
void TrackChild(long pid, bool add);

// ---- The log's sink (LogSink.cpp decides where a line goes; the twins make the calls) --------
// Hands a log line to the attached debugger; true when that is all that happens to it (Linux:
// standard error), false when the line goes on to the sink ASSETPROC_LOG names (Windows: the
// debugger's output window).
bool SendLogLineToDebugger(std::u16string_view line, const std::string& bytes);
void WriteLogLineToStandardError(const std::string& bytes);
// Appends the line to the file, opened for this line alone (lines of an interrupted run stay).
void AppendLogLine(const std::string& path, const std::string& bytes);

// ---- Workers (WorkerTasks.cpp; the processes and pipes in Workers.cpp and WorkersWindows.cpp) --
// The parent writes a task number (8 bytes, kNoMoreTasks ends the worker); the worker answers
// with the result's length (8 bytes) and its bytes.
inline constexpr uint64_t kNoMoreTasks = ~0ull;
using ReadAllFunction = std::function<bool(void* data, size_t size)>;
using WriteAllFunction = std::function<bool(const void* data, size_t size)>;

// In a worker: serves tasks until kNoMoreTasks, or until a pipe ends.
void ServeTasks(const ReadAllFunction& readCommand, const WriteAllFunction& writeResult,
                const std::function<std::string(size_t)>& work);
// In the parent: one answer; false when the worker ended before it answered whole.
bool ReadAnswer(const ReadAllFunction& readResult, std::string& outBytes);

// The parent's side of the running workers, as the hand-out loop needs it.
class WorkerChannels {
public:
    virtual ~WorkerChannels() = default;
    virtual size_t Count() const = 0;
    // Sends a task number; false when the worker cannot take it.
    virtual bool SendTask(size_t worker, uint64_t task) = 0;
    // No more tasks for the worker (kNoMoreTasks, its pipe closed); a second call does nothing.
    virtual void Retire(size_t worker) = 0;
    // Waits for the next answer of a worker whose busy flag is set: which one, whether it
    // finished (false: it ended first) and the bytes. False when waiting itself failed.
    virtual bool NextAnswer(const std::vector<bool>& busy, size_t& outWorker, bool& outFinished,
                            std::string& outBytes) = 0;
};

// Hands tasks 0..taskCount-1 out to whichever worker is free, one at a time, until every answer
// is in or onResult returns false; a worker that ended (or cannot be sent a task) is retired. The
// tasks nobody took are reported as not finished unless the run was stopped. Every worker is
// retired, unless waiting failed.
void HandOutTasks(WorkerChannels& channels, size_t taskCount,
                  const std::function<bool(size_t, bool, const std::string&)>& onResult);
// No worker could be started: the work runs in this process, one task after the other.
void RunTasksHere(size_t taskCount, const std::function<std::string(size_t)>& work,
                  const std::function<bool(size_t, bool, const std::string&)>& onResult);

} // namespace Platform
