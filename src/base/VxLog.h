// The typed log: 42 log types switched on and off by VxLog.ini, and the three reports every
// layer uses: Log (a message of one type), Warn (always written, as "Warning") and Assert
// (written as "Assert", then the process ends with exit code 1 unless a debugger resumes it).
//
// A line reads "<source>(<line>): <prefix><message>\n"; the prefix is "ERROR: " for types 0
// and 1, "WARNING: " for type 2. Lines go to the debugger output stand-in of the platform
// layer (ASSETPROC_LOG), never to standard output.
#pragma once

#include "base/VxFormat.h"

#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

enum VxLogType : int {
    LOG_ERROR = 0,
    LOG_ASSERT = 1,
    LOG_WARNING = 2,
    LOG_FILE_ACCESS = 4,
    LOG_PHYSICS = 15,
    LOG_GFF = 22,
    LOG_ANIMATION = 24,
};

class VxLog {
public:
    static constexpr int kTypeCount = 42;
    static constexpr size_t kMessageLimit = 1023; // characters of a message, and of a line

    VxLog();

    // Name of a log type, the key in VxLog.ini; null outside 0..41.
    static const char16_t* TypeName(int type);
    static bool DefaultEnabled(int type);

    void SetDefaults();
    // Reads section "LogTypes" of an INI file; a missing file or key keeps the current flag.
    void Configure(std::u16string_view iniPath);
    void ConfigureFromText(std::string_view iniText);
    bool IsEnabled(int type) const;
    void SetEnabled(int type, bool on);

    // Formats and writes one line under the lock. Types outside 0..41 are dropped.
    void Write(const char16_t* source, int line, int type, std::string_view format, const FmtArg* args,
               size_t argCount, bool force = false);
    // Writes an already formatted message.
    void WriteMessage(const char16_t* source, int line, int type, std::u16string_view message);

    // Tests: receive every line instead of the platform sink (null restores the sink). Returns
    // the sink that was set before, so that a capture can put it back.
    std::function<void(std::u16string_view)> SetLineSink(std::function<void(std::u16string_view)> sink);

private:
    bool m_enabled[kTypeCount];
    std::recursive_mutex m_lock;
    std::u16string m_message; // shared message buffer, used under the lock
    std::u16string m_line;
    std::function<void(std::u16string_view)> m_sink;
};

// Holds back the reports (log lines and diagnostics) of the thread that makes it, until Release
// hands them on in order or Drop forgets them: work that runs ahead of what it depends on (a
// walk over a document still being read on another thread) reports only once it is known that
// it would have run at all. Each held diagnostic keeps the input position it had when it was
// made. Other threads report as usual.
//
// `outcome` decides the hold when it cannot wait for its owner: when what is held passes
// kHeldLimit bytes (a document that makes a report per element), and before an assertion is
// reported (which ends the process: what led to it must be in the log first). It waits for
// what the held work depends on and says whether that went well: the held reports are then
// released; otherwise they are dropped, and before an assertion the work is given up by
// throwing Abandoned. Without `outcome` the reports are released.
class LogHold {
public:
    static constexpr size_t kHeldLimit = 1u << 20; // bytes of held reports
    struct Abandoned {};

    explicit LogHold(std::function<bool()> outcome = {});
    ~LogHold(); // what is still held is dropped
    LogHold(const LogHold&) = delete;
    LogHold& operator=(const LogHold&) = delete;

    // Hands on every held report in order; later reports of this thread pass straight through.
    void Release();
    // Forgets every held report; later ones are forgotten too while the hold lasts.
    void Drop();
    bool Holding() const { return m_state == State::Holding; }

    // For the log: true when a report of this thread is held or dropped (it is then taken).
    static bool Take(VxLog& log, const char16_t* source, int line, int type, std::u16string_view message,
                     bool diagnostic, bool logged);
    // For the log, outside its lock: after a report, and before an assertion is reported.
    static void SettleWhenFull();
    static void SettleBeforeAssertion();

private:
    enum class State { Holding, Released, Dropped };
    struct Held {
        VxLog* log;
        std::u16string source;
        int line;
        int type;
        std::u16string message;
        bool diagnostic;
        bool logged;
        uint32_t inputLine;
        uint32_t inputColumn;
    };
    bool Settle(); // true when released
    void Leave();
    std::function<bool()> m_outcome;
    std::vector<Held> m_held;
    size_t m_heldBytes = 0;
    State m_state = State::Holding;
    LogHold* m_previous;
};

// The log that Log, Warn and Assert write to: set once at start-up by whoever owns the process
// (Utilities::Create does it for the program's main, the tests' main, the tools, the fuzz
// targets and the benchmarks), so that the reports reach nothing above this file. Until it is
// set, a Log is itself an assertion (nothing is up yet), a Warn is dropped, and an Assert's text
// goes to standard error before the process aborts.
void SetLogOutput(VxLog* log);
// The log set by SetLogOutput, or null.
VxLog* LogOutput();

// Fuzz builds only (configured with KORDANE_FUZZ): a fuzz target lets an input assertion end
// just the input it is trying instead of the process. It sets a hook that throws, and catches
// at its entry point:
//
//     SetAssertionHook([] { throw AssertionEnd(); });   // once
//     try { ...convert the input... } catch (const AssertionEnd&) {}
//
// The assertion is logged first as always; destructors run as the exception leaves, so no
// memory is lost. In every other build the hook is never called and an assertion ends the
// process with exit code 1.
struct AssertionEnd {};
using AssertionHook = void (*)();
void SetAssertionHook(AssertionHook hook);

// Formats "%ls(%d): %ls" style reports; implementation of the templates below.
void VxLogReport(const char16_t* source, int line, int type, std::string_view format, const FmtArg* args,
                 size_t argCount);
void VxWarnReport(const char16_t* source, int line, std::string_view format, const FmtArg* args, size_t argCount);
void VxAssertReport(const char16_t* source, int line, std::string_view format, const FmtArg* args, size_t argCount);

// A message of one log type; written only when the type is switched on.
template <typename... A>
void Log(const char16_t* source, int line, int type, std::string_view format, const A&... args)
{
    const FmtArg list[] = {FmtArg(args)..., FmtArg(0)};
    VxLogReport(source, line, type, format, list, sizeof...(A));
}

// A warning: always written as type 2; the caller goes on.
template <typename... A>
void Warn(const char16_t* source, int line, std::string_view format, const A&... args)
{
    const FmtArg list[] = {FmtArg(args)..., FmtArg(0)};
    VxWarnReport(source, line, format, list, sizeof...(A));
}

// An assertion failure: written as type 1, then the process ends with exit code 1. Returns
// only when a debugger is attached and resumes the process.
template <typename... A>
void Assert(const char16_t* source, int line, std::string_view format, const A&... args)
{
    const FmtArg list[] = {FmtArg(args)..., FmtArg(0)};
    VxAssertReport(source, line, format, list, sizeof...(A));
}
