// Child processes that convert in parallel: each gets task numbers on one pipe and answers each
// with a length and the bytes of its result on another.
#include "platform/Platform.h"
#include "platform/PlatformInternal.h"

#include <cerrno>
#include <dlfcn.h>
#include <chrono>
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
    void* library = ::dlopen(name, RTLD_NOW | RTLD_LOCAL);
    if (!library && outWhy) {
        const char* text = ::dlerror();
        *outWhy = text ? text : "cannot be loaded";
    }
    return library;
}

void* SharedLibrarySymbol(void* library, const char* name)
{
    return library ? ::dlsym(library, name) : nullptr;
}

double MonotonicSeconds()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

namespace {

bool WriteAll(int fd, const void* data, size_t size)
{
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool ReadAll(int fd, void* data, size_t size)
{
    char* p = static_cast<char*>(data);
    while (size > 0) {
        const ssize_t n = ::read(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

constexpr uint64_t kNoMoreTasks = ~0ull;

[[noreturn]] void WorkerLoop(int commands, int results, const std::function<std::string(size_t)>& work)
{
    uint64_t task = 0;
    while (ReadAll(commands, &task, sizeof task) && task != kNoMoreTasks) {
        const std::string result = work(static_cast<size_t>(task));
        const uint64_t size = result.size();
        if (!WriteAll(results, &size, sizeof size) || !WriteAll(results, result.data(), result.size())) break;
    }
    std::fflush(stdout);
    std::fflush(stderr);
    ::_exit(0);
}

struct Worker {
    pid_t pid = -1;
    int commands = -1; // this process writes task numbers
    int results = -1;  // this process reads results
    size_t task = 0;
    bool busy = false;
};

} // namespace

void RunInWorkers(int workers, size_t taskCount, const std::function<std::string(size_t)>& work,
                  const std::function<bool(size_t, bool, const std::string&)>& onResult)
{
    std::fflush(stdout);
    std::fflush(stderr);
    // A worker that ended leaves a closed pipe: a write to it fails instead of ending this process.
    std::signal(SIGPIPE, SIG_IGN);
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

    size_t next = 0;
    bool stop = false;
    auto handOut = [&](Worker& w) {
        if (stop || next >= taskCount) return false;
        const uint64_t task = next;
        if (!WriteAll(w.commands, &task, sizeof task)) return false;
        w.task = next++;
        w.busy = true;
        return true;
    };
    auto retire = [&](Worker& w) {
        if (w.commands >= 0) {
            const uint64_t end = kNoMoreTasks;
            WriteAll(w.commands, &end, sizeof end);
            ::close(w.commands);
            w.commands = -1;
        }
    };
    for (Worker& w : pool)
        if (!handOut(w)) retire(w);

    if (pool.empty()) {
        // No child could be started: the work runs here, one task after the other.
        for (; !stop && next < taskCount; ++next) stop = !onResult(next, true, work(next));
        return;
    }

    for (;;) {
        std::vector<pollfd> fds;
        std::vector<Worker*> owners;
        for (Worker& w : pool)
            if (w.busy) {
                fds.push_back({w.results, POLLIN, 0});
                owners.push_back(&w);
            }
        if (fds.empty()) break;
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (size_t i = 0; i < fds.size(); ++i) {
            if (!fds[i].revents) continue;
            Worker& w = *owners[i];
            uint64_t size = 0;
            std::string bytes;
            bool finished = ReadAll(w.results, &size, sizeof size);
            if (finished) {
                bytes.resize(static_cast<size_t>(size));
                finished = ReadAll(w.results, bytes.data(), bytes.size());
            }
            w.busy = false;
            if (!onResult(w.task, finished, finished ? bytes : std::string())) stop = true;
            if (!finished || !handOut(w)) retire(w);
        }
    }
    // Children that ended early leave tasks nobody took.
    for (; !stop && next < taskCount; ++next) stop = !onResult(next, false, std::string());
    for (Worker& w : pool) {
        retire(w);
        ::close(w.results);
        int status = 0;
        while (::waitpid(w.pid, &status, 0) < 0 && errno == EINTR) {
        }
        TrackChild(w.pid, false);
    }
}

} // namespace Platform
