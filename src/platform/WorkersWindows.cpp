// -jobs on Windows: there is no fork(), so each worker is this program started again with the
// same command line and two pipes (task numbers in, results out); the libraries and DLL loading.
#include "platform/Platform.h"
#include "platform/PlatformInternal.h"

#include <windows.h>

#include <condition_variable>
#include <cstdio>
#include <cwchar>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace Platform {

void* LoadSharedLibrary(const char* name, std::string* outWhy)
{
    // A library named as on Linux ("libcurl.so.4") is looked for under Windows' names for it:
    // "libcurl-x64.dll" (curl's own builds), then "libcurl.dll".
    std::string base = name;
    std::string candidates[3];
    int count = 0;
    const size_t so = base.find(".so");
    if (so != std::string::npos) {
        base.resize(so);
        candidates[count++] = base + "-x64.dll";
        candidates[count++] = base + ".dll";
    } else {
        candidates[count++] = base;
    }
    for (int i = 0; i < count; ++i) {
        const std::u16string wide = Utf8ToUtf16(candidates[i]);
        // The program's folder and the system folders only, never the working folder.
        HMODULE library = ::LoadLibraryExW(reinterpret_cast<const wchar_t*>(wide.c_str()), nullptr,
                                           LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
        if (library) return reinterpret_cast<void*>(library);
    }
    if (outWhy) {
        *outWhy = candidates[0];
        for (int i = 1; i < count; ++i) *outWhy += " or " + candidates[i];
        *outWhy += " cannot be loaded: " + Utf16ToUtf8(ErrorText(static_cast<int>(::GetLastError())));
    }
    return nullptr;
}

void* SharedLibrarySymbol(void* library, const char* name)
{
    if (!library) return nullptr;
    return reinterpret_cast<void*>(::GetProcAddress(static_cast<HMODULE>(library), name));
}

namespace {

// A worker is this program started again with the same command line: it reaches RunInWorkers at
// the same point with the same tasks, finds this variable (its two pipe handles) and serves
// tasks instead of handing them out.
constexpr wchar_t kWorkerVariable[] = L"KORDANE_WORKER_PIPES";
constexpr uint64_t kWorkerReady = 0x52454144594B4F52ull;

bool ReadAll(HANDLE pipe, void* data, size_t size)
{
    return FileRead(reinterpret_cast<FileHandle>(pipe), data, size, nullptr) == size;
}

bool WriteAll(HANDLE pipe, const void* data, size_t size)
{
    return FileWrite(reinterpret_cast<FileHandle>(pipe), data, size, nullptr) == size;
}

// In a worker: the pipes this process was started with, or false.
bool WorkerPipes(HANDLE* commands, HANDLE* results)
{
    wchar_t value[64] = {};
    const DWORD n = ::GetEnvironmentVariableW(kWorkerVariable, value, 64);
    if (n == 0 || n >= 64) return false;
    unsigned long long c = 0, r = 0;
    if (std::swscanf(value, L"%llu,%llu", &c, &r) != 2) return false;
    ::SetEnvironmentVariableW(kWorkerVariable, nullptr); // not for programs this one starts
    *commands = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(c));
    *results = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(r));
    return true;
}

[[noreturn]] void WorkerLoop(HANDLE commands, HANDLE results, const std::function<std::string(size_t)>& work)
{
    // Ready: starting a process takes a while, and no worker should be handed tasks before the
    // others can take theirs (the first failure stops the run for all of them alike).
    const uint64_t ready = kWorkerReady;
    if (!WriteAll(results, &ready, sizeof ready)) ExitProcessNow(0);
    ServeTasks([commands](void* data, size_t size) { return ReadAll(commands, data, size); },
               [results](const void* data, size_t size) { return WriteAll(results, data, size); }, work);
    ExitProcessNow(0);
}

struct Worker {
    HANDLE process = nullptr;
    HANDLE commands = nullptr; // this process writes task numbers
    HANDLE results = nullptr;  // this process reads results
    std::thread reader;
};

struct Answer {
    size_t worker = 0;
    bool finished = false;
    std::string bytes;
};

// The started workers' pipes; one thread per worker reads its answers (anonymous pipes cannot be
// waited on together) into a queue that NextAnswer takes them from.
class StartedWorkers final : public WorkerChannels {
public:
    explicit StartedWorkers(std::vector<std::unique_ptr<Worker>>& pool) : m_pool(pool)
    {
        for (size_t i = 0; i < m_pool.size(); ++i) {
            Worker* worker = m_pool[i].get();
            worker->reader = std::thread([this, worker, i] {
                for (;;) {
                    Answer a;
                    a.worker = i;
                    a.finished = ReadAnswer([worker](void* data, size_t size) { return ReadAll(worker->results, data, size); },
                                            a.bytes);
                    const bool ended = !a.finished;
                    {
                        std::lock_guard<std::mutex> guard(m_lock);
                        m_answers.push_back(std::move(a));
                    }
                    m_arrived.notify_one();
                    if (ended) return;
                }
            });
        }
    }
    size_t Count() const override { return m_pool.size(); }
    bool SendTask(size_t worker, uint64_t task) override { return WriteAll(m_pool[worker]->commands, &task, sizeof task); }
    void Retire(size_t worker) override
    {
        Worker& w = *m_pool[worker];
        if (w.commands) {
            const uint64_t end = kNoMoreTasks;
            WriteAll(w.commands, &end, sizeof end);
            ::CloseHandle(w.commands);
            w.commands = nullptr;
        }
    }
    bool NextAnswer(const std::vector<bool>& busy, size_t& outWorker, bool& outFinished, std::string& outBytes) override
    {
        for (;;) {
            Answer a;
            {
                std::unique_lock<std::mutex> guard(m_lock);
                m_arrived.wait(guard, [&] { return !m_answers.empty(); });
                a = std::move(m_answers.front());
                m_answers.pop_front();
            }
            if (!busy[a.worker]) continue; // a retired worker's pipe closing
            outWorker = a.worker;
            outFinished = a.finished;
            outBytes = std::move(a.bytes);
            return true;
        }
    }

private:
    std::vector<std::unique_ptr<Worker>>& m_pool;
    std::mutex m_lock;
    std::condition_variable m_arrived;
    std::deque<Answer> m_answers;
};

// Starts one worker; false when it cannot be started.
bool StartWorker(Worker& w)
{
    SECURITY_ATTRIBUTES plain {sizeof plain, nullptr, FALSE};
    HANDLE toChildRead = nullptr, toChildWrite = nullptr, fromChildRead = nullptr, fromChildWrite = nullptr;
    if (!::CreatePipe(&toChildRead, &toChildWrite, &plain, 0)) return false;
    if (!::CreatePipe(&fromChildRead, &fromChildWrite, &plain, 0)) {
        ::CloseHandle(toChildRead);
        ::CloseHandle(toChildWrite);
        return false;
    }
    SECURITY_ATTRIBUTES inherit {sizeof inherit, nullptr, TRUE};
    const HANDLE nul = ::CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                     OPEN_EXISTING, 0, nullptr);
    // Only the worker's own pipe ends are inherited, so that a worker that ends closes its pipes.
    ::SetHandleInformation(toChildRead, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    ::SetHandleInformation(fromChildWrite, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    const HANDLE err = ::GetStdHandle(STD_ERROR_HANDLE);
    DWORD errFlags = 0;
    const bool errValid = err && err != INVALID_HANDLE_VALUE && ::GetHandleInformation(err, &errFlags);
    if (errValid) ::SetHandleInformation(err, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);

    wchar_t program[32768];
    const DWORD length = ::GetModuleFileNameW(nullptr, program, 32768);
    std::wstring line = ::GetCommandLineW();
    const std::wstring value = std::to_wstring(reinterpret_cast<uintptr_t>(toChildRead)) + L"," +
                               std::to_wstring(reinterpret_cast<uintptr_t>(fromChildWrite));
    ::SetEnvironmentVariableW(kWorkerVariable, value.c_str());
    STARTUPINFOW startup {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    // What the worker prints before it reaches its tasks is this process's already: not again.
    // Its standard error stays this one's (the log's "stderr" sink, the last words of a crash).
    startup.hStdInput = nul;
    startup.hStdOutput = nul;
    startup.hStdError = errValid ? err : nul;
    PROCESS_INFORMATION info {};
    const bool started = length > 0 && length < 32768 &&
                         ::CreateProcessW(program, line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                                          nullptr, &startup, &info);
    ::SetEnvironmentVariableW(kWorkerVariable, nullptr);
    if (errValid) ::SetHandleInformation(err, HANDLE_FLAG_INHERIT, errFlags & HANDLE_FLAG_INHERIT);
    ::CloseHandle(toChildRead);
    ::CloseHandle(fromChildWrite);
    if (nul != INVALID_HANDLE_VALUE) ::CloseHandle(nul);
    if (!started) {
        ::CloseHandle(toChildWrite);
        ::CloseHandle(fromChildRead);
        return false;
    }
    ::CloseHandle(info.hThread);
    w.process = info.hProcess;
    w.commands = toChildWrite;
    w.results = fromChildRead;
    return true;
}

} // namespace

void RunInWorkers(int workers, size_t taskCount, const std::function<std::string(size_t)>& work,
                  const std::function<bool(size_t, bool, const std::string&)>& onResult)
{
    FlushConsole();
    HANDLE workerCommands = nullptr, workerResults = nullptr;
    if (WorkerPipes(&workerCommands, &workerResults)) WorkerLoop(workerCommands, workerResults, work);

    if (workers < 1) workers = 1;
    if (static_cast<size_t>(workers) > taskCount) workers = static_cast<int>(taskCount);
    std::vector<std::unique_ptr<Worker>> pool;
    for (int i = 0; workers > 1 && i < workers; ++i) {
        auto w = std::make_unique<Worker>();
        if (!StartWorker(*w)) break;
        pool.push_back(std::move(w));
    }
    if (pool.empty()) {
        // One worker, or none could be started.
        RunTasksHere(taskCount, work, onResult);
        return;
    }

    // Every worker says when it is ready; one that ends before that is not used.
    for (auto& w : pool) {
        uint64_t ready = 0;
        if (!ReadAll(w->results, &ready, sizeof ready) || ready != kWorkerReady) {
            ::CloseHandle(w->commands);
            w->commands = nullptr;
        }
    }
    std::erase_if(pool, [](const std::unique_ptr<Worker>& w) {
        if (w->commands) return false;
        ::WaitForSingleObject(w->process, INFINITE);
        ::CloseHandle(w->process);
        ::CloseHandle(w->results);
        return true;
    });
    if (pool.empty()) {
        RunTasksHere(taskCount, work, onResult);
        return;
    }

    StartedWorkers channels(pool);
    HandOutTasks(channels, taskCount, onResult);
    for (size_t i = 0; i < pool.size(); ++i) {
        Worker& w = *pool[i];
        channels.Retire(i);
        ::WaitForSingleObject(w.process, INFINITE);
        ::CloseHandle(w.process);
        if (w.reader.joinable()) w.reader.join();
        ::CloseHandle(w.results);
    }
}

} // namespace Platform
