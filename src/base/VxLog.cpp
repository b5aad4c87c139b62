/*
 * Keeps a table of enabled log types, seeded from built-in defaults and overridable from the
 * LogTypes section of INI text. Formats each report into a line and sends it to a replaceable sink
 * or to the platform debug output. Log, Warn and Assert reach one global VxLog. Write formats
 * under a recursive lock into shared buffers, then offers the report to the calling thread's
 * innermost LogHold before any diagnostic or line goes out. A LogHold forms a per-thread stack and
 * is settled early when its held bytes pass the limit or an assertion is about to be reported.
 */
#include "base/VxLog.h"

#include "base/Diagnostics.h"
#include "platform/Platform.h"
#include "base/NumberText.h"
#include "base/VxString.h"

// The lines the log names for these reports: fixed numbers users have always seen.
constexpr int kLineAttemptingAccessUtilitiesSystem = 748;

namespace {

// Indexed by log type; the names double as the INI keys, and more names than kTypeCount would not
// compile.
const char16_t* const kTypeNames[VxLog::kTypeCount] = {
    u"Error", u"Assert", u"Warning", u"Logging", u"File Access", u"ResMan", u"World Database", u"Input",
    u"Compression", u"Memory", u"Memory Heap", u"Finite State", u"AI Manager", u"GUI", u"Network", u"Physics",
    u"Pathfinding", u"Compiler", u"SniffTest", u"Script", u"Audio", u"General", u"GFF", u"Netlayer",
    u"Animation", u"Graphics", u"Toolset Main Application", u"Toolset Plugin System", u"Combat", u"CombatDebug",
    u"Platform", u"Gameside Animation", u"Game Object Update", u"Dialog", u"Smart Objects", u"Facial Animation",
    u"Environments", u"Profiling", u"Stats", u"ScriptClient", u"AreaTransition", u"LayoutStreaming",
};

// Off unless VxLog.ini switches them on.
const int kDefaultOff[] = {13, 16, 19, 22, 24, 28, 29, 31, 32, 38, 41};

// Strips spaces, tabs and carriage returns at both ends, so CRLF lines compare like LF ones.
std::string_view TrimAscii(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// Lowers only A to Z before comparing; bytes outside ASCII must match exactly.
bool EqualsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
        if (x != y) return false;
    }
    return true;
}

} // namespace

VxLog::VxLog()
{
    SetDefaults();
}

const char16_t* VxLog::TypeName(int type)
{
    return (type >= 0 && type < kTypeCount) ? kTypeNames[type] : nullptr;
}

bool VxLog::DefaultEnabled(int type)
{
    // Listed types are off, any other index in 0..41 is on, and any index outside that range is
    // off.
    for (int off : kDefaultOff)
        if (off == type) return false;
    return type >= 0 && type < kTypeCount;
}

void VxLog::SetDefaults()
{
    for (int t = 0; t < kTypeCount; ++t) m_enabled[t] = DefaultEnabled(t);
}

void VxLog::Configure(std::u16string_view iniPath)
{
    std::string text;
    // A missing or unreadable file leaves every flag as it was.
    if (!Platform::ReadWholeFile(iniPath, text)) return;
    ConfigureFromText(text);
}

void VxLog::ConfigureFromText(std::string_view text)
{
    // A small reader of the private-profile format: "[section]" lines, "key=value" lines,
    // ';' comments; section and key names compare without ASCII case. The first
    // occurrence of a key in the section wins.
    if (text.size() >= 3 && static_cast<unsigned char>(text[0]) == 0xEF &&
        static_cast<unsigned char>(text[1]) == 0xBB && static_cast<unsigned char>(text[2]) == 0xBF)
        text.remove_prefix(3);
    // After an optional UTF-8 byte order mark, key lines apply only while the latest section
    // header is LogTypes; a header with any other name ends the section.
    bool inSection = false;
    // Records which types a key has already set: "GUI=1" followed by "gui=0" leaves GUI on.
    bool seen[kTypeCount] = {};
    while (!text.empty()) {
        size_t eol = text.find('\n');
        std::string_view line = TrimAscii(text.substr(0, eol));
        // Advances past the newline, or consumes the rest when the last line has none.
        text.remove_prefix(eol == std::string_view::npos ? text.size() : eol + 1);
        if (line.empty() || line.front() == ';') continue;
        if (line.front() == '[') {
            const size_t close = line.find(']');
            // A header without ']' takes everything after '['.
            const std::string_view name = TrimAscii(line.substr(1, close == std::string_view::npos ? line.size() - 1 : close - 1));
            inSection = EqualsNoCase(name, "LogTypes");
            continue;
        }
        if (!inSection) continue;
        const size_t eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        const std::string_view key = TrimAscii(line.substr(0, eq));
        std::string_view value = TrimAscii(line.substr(eq + 1));
        // Matching quotes around a value are removed, so Physics="1" reads as 1.
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        for (int t = 0; t < kTypeCount; ++t) {
            if (seen[t]) continue;
            // Each key is compared with every type name converted to UTF-8; keys that name no type
            // change nothing.
            const std::string name = Platform::Utf16ToUtf8(kTypeNames[t]);
            if (!EqualsNoCase(key, name)) continue;
            seen[t] = true;
            // The flag is on only when the parsed value is positive, so 0 or a negative value
            // turns the type off.
            m_enabled[t] = ParseInt32Base0(value.data(), value.data() + value.size()) > 0;
        }
    }
}

bool VxLog::IsEnabled(int type) const
{
    return type >= 0 && type < kTypeCount && m_enabled[type];
}

void VxLog::SetEnabled(int type, bool on)
{
    if (type >= 0 && type < kTypeCount) m_enabled[type] = on;
}

// Swapping under the lock hands the previous sink back through the by-value parameter.
std::function<void(std::u16string_view)> VxLog::SetLineSink(std::function<void(std::u16string_view)> sink)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    std::swap(m_sink, sink);
    return sink;
}

void VxLog::Write(const char16_t* source, int line, int type, std::string_view format, const FmtArg* args,
                  size_t argCount, bool force)
{
    if (type < 0 || type >= kTypeCount) return;
    // Errors and warnings reach the diagnostics whatever the log settings say.
    const bool diagnostic = type <= LOG_WARNING && HasDiagnosticHook();
    // This first check, made without the lock, skips disabled types cheaply; the lock is taken
    // only when something may be written.
    if (!diagnostic && !force && !m_enabled[type]) return;
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    // A line is made only when the type is on or forced and there is somewhere to send it.
    // Otherwise nothing is formatted unless a diagnostic needs the text.
    const bool logged = (force || m_enabled[type]) && (m_sink || Platform::DebugOutputActive());
    if (!diagnostic && !logged) return;
    // m_message is reused across calls, which is why formatting stays under the lock; the text is
    // capped at kMessageLimit units.
    m_message.clear();
    if (!VxFormatAppend(m_message, format, args, argCount, kMessageLimit)) {
        // A format this program cannot print is still worth a line: show it as it stands.
        m_message.clear();
        // Bytes are widened one by one, not decoded as UTF-8.
        for (char c : format.substr(0, kMessageLimit)) m_message.push_back(static_cast<unsigned char>(c));
    }
    // A held or dropped report stops here. The hold stores its own copy, because the next call
    // overwrites m_message.
    if (LogHold::Take(*this, source, line, type, m_message, diagnostic, logged)) return;
    if (diagnostic) ReportDiagnostic(type, m_message);
    if (logged) WriteMessage(source, line, type, m_message);
}

void VxLog::WriteMessage(const char16_t* source, int line, int type, std::u16string_view message)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    // Types 0 and 1 get "ERROR: ", type 2 gets "WARNING: ", and any other type gets no prefix.
    const char16_t* prefix = (type == 0 || type == 1) ? u"ERROR: " : (type == 2 ? u"WARNING: " : u"");
    const std::u16string text(message.substr(0, kMessageLimit)); // %ls wants a terminated copy
    const FmtArg args[] = {FmtArg(source ? source : u""), FmtArg(line), FmtArg(prefix), FmtArg(text)};
    m_line.clear();
    // The whole line is capped at kMessageLimit, so a long source name leaves less room for the
    // message; the newline is added afterwards and is never cut.
    VxFormatAppend(m_line, "%ls(%d): %ls%ls", args, 4, kMessageLimit);
    m_line.push_back(u'\n');
    // Each line goes to one place only: the sink when one is set, otherwise the platform debug
    // output.
    if (m_sink) m_sink(m_line);
    else Platform::DebugOutput(m_line);
}

namespace {
// The process-wide log target, null until SetLogOutput runs.
VxLog* g_output = nullptr;
AssertionHook g_assertionHook = nullptr;
} // namespace

void SetLogOutput(VxLog* log)
{
    g_output = log;
}

VxLog* LogOutput()
{
    return g_output;
}

void VxLogReport(const char16_t* source, int line, int type, std::string_view format, const FmtArg* args,
                 size_t argCount)
{
    if (!g_output) {
        // A report before start-up: the program names its process-wide services here, as it
        // always has, and the assertion ends the process.
        Assert(u"Utilities", kLineAttemptingAccessUtilitiesSystem,
               "Attempting to access Utilities system before it's created!\n\rMove this call to after the system is up.");
        return;
    }
    g_output->Write(source, line, type, format, args, argCount);
    // Called after Write has returned, outside the log's lock, since settling may call the hold's
    // outcome.
    LogHold::SettleWhenFull();
}

void VxWarnReport(const char16_t* source, int line, std::string_view format, const FmtArg* args, size_t argCount)
{
    // Before a log exists, a warning is silently dropped.
    if (!g_output) return;
    // force writes the warning even when type 2 is switched off.
    g_output->Write(source, line, LOG_WARNING, format, args, argCount, true);
    LogHold::SettleWhenFull();
}

void SetAssertionHook(AssertionHook hook)
{
    g_assertionHook = hook;
}

void VxAssertReport(const char16_t* source, int line, std::string_view format, const FmtArg* args, size_t argCount)
{
    std::u16string message;
    // The message is formatted before the log is checked, so both paths show the same text; a
    // format that cannot be printed is shown as it stands.
    if (!VxFormatAppend(message, format, args, argCount, VxLog::kMessageLimit))
        for (char c : format.substr(0, VxLog::kMessageLimit)) message.push_back(static_cast<unsigned char>(c));
    if (!g_output) {
        // No log yet: the text goes to standard error in place of a message box.
        const FmtArg boxArgs[] = {FmtArg(source ? source : u""), FmtArg(line), FmtArg(message)};
        std::u16string box;
        VxFormatAppend(box, "%ls(%d): %ls\n", boxArgs, 3);
        Platform::PrintErr(box);
        Platform::AbortProcess();
    }
    LogHold::SettleBeforeAssertion(); // what led here reaches the log first (or the work is given up)
    // The assertion skips Write: the type flags do not filter it and no hold takes it, because the
    // hold has just been settled.
    ReportDiagnostic(LOG_ASSERT, message);
    g_output->WriteMessage(source, line, LOG_ASSERT, message);
#ifdef KORDANE_FUZZ_BUILD
    if (g_assertionHook) g_assertionHook();
#endif
    // With a debugger attached, the process breaks and, when resumed, returns to the caller;
    // otherwise it exits with code 1.
    if (Platform::IsDebuggerPresent()) {
        Platform::DebugBreak();
        return;
    }
    Platform::ExitProcessNow(1);
}

namespace {
thread_local LogHold* t_hold = nullptr; // the calling thread's innermost hold
} // namespace

// Each hold links to the one that was innermost before it, forming a per-thread stack that Leave
// pops.
LogHold::LogHold(std::function<bool()> outcome) : m_outcome(std::move(outcome)), m_previous(t_hold)
{
    t_hold = this;
}

LogHold::~LogHold()
{
    Leave();
}

void LogHold::Leave()
{
    // Pops only when this hold is innermost; otherwise t_hold is left unchanged.
    if (t_hold == this) t_hold = m_previous;
}

void LogHold::Release()
{
    // Release and Drop each act only from Holding, so a hold is settled at most once.
    if (m_state != State::Holding) return;
    m_state = State::Released;
    // Leaving first sends reports made during the replay, and all later ones, straight to the log
    // rather than back into this hold.
    Leave();
    std::vector<Held> held;
    // The list is moved out before replaying, so the loop does not depend on anything a replayed
    // report adds.
    held.swap(m_held);
    for (const Held& h : held) {
        // Diagnostics are replayed at the input position captured when they were taken, not the
        // current one.
        if (h.diagnostic) ReportDiagnosticAt(h.type, h.message, h.inputLine, h.inputColumn);
        if (h.logged) h.log->WriteMessage(h.source.c_str(), h.line, h.type, h.message);
    }
}

void LogHold::Drop()
{
    if (m_state != State::Holding) return;
    // A dropped hold stays innermost, so Take goes on swallowing this thread's later reports.
    m_state = State::Dropped;
    m_held.clear();
}

bool LogHold::Take(VxLog& log, const char16_t* source, int line, int type, std::u16string_view message,
                   bool diagnostic, bool logged)
{
    // Only the thread's innermost hold is consulted; it takes the report whether or not it stores
    // it.
    LogHold* hold = t_hold;
    if (!hold) return false;
    if (hold->m_state == State::Holding) {
        // The message is copied because it views the log's shared buffer.
        Held h{&log, source ? source : u"", line, type, std::u16string(message), diagnostic, logged, 0, 0};
        if (diagnostic && !CurrentDiagnosticPosition(h.inputLine, h.inputColumn)) h.inputLine = h.inputColumn = 0;
        // Adds the record plus both strings' code units. A 40-unit source and a 100-unit message
        // add sizeof(Held) + 280 bytes.
        hold->m_heldBytes += sizeof(Held) + (h.source.size() + h.message.size()) * sizeof(char16_t);
        hold->m_held.push_back(std::move(h));
    }
    return true;
}

bool LogHold::Settle()
{
    // A hold without an outcome counts as a success.
    if (!m_outcome || m_outcome()) {
        Release();
        return true;
    }
    Drop();
    return false;
}

void LogHold::SettleWhenFull()
{
    LogHold* hold = t_hold;
    // Checked after every Log and Warn; a hold holding more than 1 MiB is settled without waiting
    // for its owner.
    if (hold && hold->m_state == State::Holding && hold->m_heldBytes > kHeldLimit) hold->Settle();
}

void LogHold::SettleBeforeAssertion()
{
    LogHold* hold = t_hold;
    if (!hold) return;
    if (hold->m_state == State::Holding) hold->Settle();
    // Whether the hold was dropped now or earlier, the throw unwinds the work before the assertion
    // is reported.
    if (hold->m_state == State::Dropped) throw Abandoned(); // the work would never have run
}
