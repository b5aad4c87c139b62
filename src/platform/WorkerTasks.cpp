// The workers' tasks on both systems: what a worker and the parent say to each other, the loop
// that hands the next task to whichever worker is free, and the monotonic clock that times a run.
// Starting the workers, their pipes and waiting for them are the twins' (Workers.cpp,
// WorkersWindows.cpp).
#include "platform/Platform.h"
#include "platform/PlatformInternal.h"

#include <chrono>

namespace Platform {

double MonotonicSeconds()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void ServeTasks(const ReadAllFunction& readCommand, const WriteAllFunction& writeResult,
                const std::function<std::string(size_t)>& work)
{
    uint64_t task = 0;
    while (readCommand(&task, sizeof task) && task != kNoMoreTasks) {
        const std::string result = work(static_cast<size_t>(task));
        const uint64_t size = result.size();
        if (!writeResult(&size, sizeof size) || !writeResult(result.data(), result.size())) break;
    }
}

bool ReadAnswer(const ReadAllFunction& readResult, std::string& outBytes)
{
    outBytes.clear();
    uint64_t size = 0;
    if (!readResult(&size, sizeof size)) return false;
    outBytes.resize(static_cast<size_t>(size));
    return readResult(outBytes.data(), outBytes.size());
}

void HandOutTasks(WorkerChannels& channels, size_t taskCount,
                  const std::function<bool(size_t, bool, const std::string&)>& onResult)
{
    const size_t count = channels.Count();
    std::vector<bool> busy(count, false);
    std::vector<size_t> taskOf(count, 0);
    size_t busyCount = 0;
    size_t next = 0;
    bool stop = false;
    auto handOut = [&](size_t w) {
        if (stop || next >= taskCount) return false;
        if (!channels.SendTask(w, next)) return false;
        taskOf[w] = next++;
        busy[w] = true;
        ++busyCount;
        return true;
    };
    for (size_t w = 0; w < count; ++w)
        if (!handOut(w)) channels.Retire(w);
    while (busyCount > 0) {
        size_t w = 0;
        bool finished = false;
        std::string bytes;
        if (!channels.NextAnswer(busy, w, finished, bytes)) break;
        busy[w] = false;
        --busyCount;
        if (!onResult(taskOf[w], finished, finished ? bytes : std::string())) stop = true;
        if (!finished || !handOut(w)) channels.Retire(w);
    }
    // Workers that ended early leave tasks nobody took.
    for (; !stop && next < taskCount; ++next) stop = !onResult(next, false, std::string());
}

void RunTasksHere(size_t taskCount, const std::function<std::string(size_t)>& work,
                  const std::function<bool(size_t, bool, const std::string&)>& onResult)
{
    for (size_t next = 0; next < taskCount; ++next)
        if (!onResult(next, true, work(next))) return;
}

} // namespace Platform
