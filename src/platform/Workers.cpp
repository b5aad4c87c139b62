// Child processes that convert in parallel: each gets task numbers on one pipe and answers each
// with a length and the bytes of its result on another.
#include "platform/Platform.h"
#include "platform/PlatformInternal.h"

#include <cerrno>
#include <dlfcn.h>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace Platform {

void* LoadSharedLibrary(const char* name, std::string* outWhy)
{
    // RTLD_NOW resolves every symbol at load, so a missing one fails here instead of at its first
    // call. RTLD_LOCAL keeps this library's symbols out of other libraries' lookups.
    void* library = ::dlopen(name, RTLD_NOW | RTLD_LOCAL);
    if (!library && outWhy) {
        const char* text = ::dlerror();
        *outWhy = text ? text : "cannot be loaded";
    }
    return library;
}

void* SharedLibrarySymbol(void* library, const char* name)
{
    // A null library gives null without calling dlsym.
    return library ? ::dlsym(library, name) : nullptr;
}

namespace {

// True only when every byte moved. A short transfer, such as a pipe closed by the other end,
// counts as failure.
bool WriteAll(int fd, const void* data, size_t size)
{
    return FileWrite(fd, data, size, nullptr) == size;
}

bool ReadAll(int fd, void* data, size_t size)
{
    return FileRead(fd, data, size, nullptr) == size;
}

// Serves tasks until the parent sends kNoMoreTasks, the pipe closes or a write fails. Buffered
// output is flushed, then _exit ends the forked child without running the parent's exit handlers
// or static destructors.
[[noreturn]] void WorkerLoop(int commands, int results, const std::function<std::string(size_t)>& work)
{
    ServeTasks([commands](void* data, size_t size) { return ReadAll(commands, data, size); },
               [results](const void* data, size_t size) { return WriteAll(results, data, size); }, work);
    std::fflush(stdout);
    std::fflush(stderr);
    ::_exit(0);
}

struct Worker {
    // -1 marks a closed or absent descriptor.
    pid_t pid = -1;
    int commands = -1; // this process writes task numbers
    int results = -1;  // this process reads results
};

// The children's pipes; an answer is awaited with poll.
class ForkedWorkers final : public WorkerChannels {
public:
    // Holds a reference, so the pool must outlive this object.
    explicit ForkedWorkers(std::vector<Worker>& pool) : m_pool(pool) {}
    size_t Count() const override { return m_pool.size(); }
    bool SendTask(size_t worker, uint64_t task) override { return WriteAll(m_pool[worker].commands, &task, sizeof task); }
    void Retire(size_t worker) override
    {
        Worker& w = m_pool[worker];
        // Setting commands to -1 makes a second Retire do nothing. The end marker followed by
        // close lets the worker's read loop end.
        if (w.commands >= 0) {
            const uint64_t end = kNoMoreTasks;
            WriteAll(w.commands, &end, sizeof end);
            ::close(w.commands);
            w.commands = -1;
        }
    }
    bool NextAnswer(const std::vector<bool>& busy, size_t& outWorker, bool& outFinished, std::string& outBytes) override
    {
        // Only busy workers are polled; owners maps each poll entry back to its index in the pool.
        std::vector<pollfd> fds;
        std::vector<size_t> owners;
        for (size_t i = 0; i < m_pool.size(); ++i)
            if (busy[i]) {
                fds.push_back({m_pool[i].results, POLLIN, 0});
                owners.push_back(i);
            }
        for (;;) {
            // A timeout of -1 waits indefinitely; an interrupted wait is retried.
            if (::poll(fds.data(), fds.size(), -1) >= 0) break;
            if (errno != EINTR) return false;
        }
        for (size_t i = 0; i < fds.size(); ++i) {
            // revents is also set by POLLHUP or POLLERR when a worker has ended. ReadAnswer then
            // fails, and the false outFinished tells HandOutTasks the worker is gone. The lowest
            // ready index wins.
            if (!fds[i].revents) continue;
            outWorker = owners[i];
            const int fd = m_pool[outWorker].results;
            outFinished = ReadAnswer([fd](void* data, size_t size) { return ReadAll(fd, data, size); }, outBytes);
            return true;
        }
        return false;
    }

private:
    std::vector<Worker>& m_pool;
};

} // namespace

void RunInWorkers(int workers, size_t taskCount, const std::function<std::string(size_t)>& work,
                  const std::function<bool(size_t, bool, const std::string&)>& onResult)
{
    std::fflush(stdout);
    std::fflush(stderr);
    // A worker that ended leaves a closed pipe: a write to it fails instead of ending this process.
    std::signal(SIGPIPE, SIG_IGN);
    // Example: 8 workers and 3 tasks leave 3. With 0 tasks no worker starts, and RunTasksHere then
    // does nothing.
    if (workers < 1) workers = 1;
    if (static_cast<size_t>(workers) > taskCount) workers = static_cast<int>(taskCount);
    std::vector<Worker> pool;
    for (int w = 0; w < workers; ++w) {
        int toChild[2], fromChild[2];
        if (::pipe2(toChild, O_CLOEXEC) != 0) break;
        if (::pipe2(fromChild, O_CLOEXEC) != 0) {
            ::close(toChild[0]);
            ::close(toChild[1]);
            break;
        }
        const pid_t pid = ::fork();
        if (pid == 0) {
            // The child inherited the parent's ends of the earlier siblings' pipes. It closes them
            // so a sibling still sees end of file when the parent closes its commands pipe.
            for (const Worker& other : pool) {
                TrackChild(other.pid, false); // a sibling, not a child of this process
                ::close(other.commands);
                ::close(other.results);
            }
            ::close(toChild[1]);
            ::close(fromChild[0]);
            WorkerLoop(toChild[0], fromChild[1], work);
        }
        ::close(toChild[0]);
        ::close(fromChild[1]);
        // The child's ends are already closed above, so a failed fork also closes the parent's
        // ends before giving up.
        if (pid < 0) {
            ::close(toChild[1]);
            ::close(fromChild[0]);
            break;
        }
        Worker worker;
        worker.pid = pid;
        TrackChild(pid, true);
        worker.commands = toChild[1];
        worker.results = fromChild[0];
        pool.push_back(worker);
    }
    // No worker could be started, so the tasks run in this process.
    if (pool.empty()) {
        RunTasksHere(taskCount, work, onResult);
        return;
    }
    ForkedWorkers channels(pool);
    HandOutTasks(channels, taskCount, onResult);
    // Each worker is retired and its results pipe closed before waitpid reaps it, retrying when
    // interrupted.
    for (size_t i = 0; i < pool.size(); ++i) {
        channels.Retire(i);
        ::close(pool[i].results);
        int status = 0;
        while (::waitpid(pool[i].pid, &status, 0) < 0 && errno == EINTR) {
        }
        TrackChild(pool[i].pid, false);
    }
}

} // namespace Platform
