#include "base/Diagnostics.h"

namespace {

DiagnosticHook g_hook;
// Each thread reads its own input: a reader on one thread never lends its position to the
// reports of another.
thread_local const DiagnosticPosition* g_position = nullptr;
thread_local bool g_reporting = false; // a hook that logs does not reach itself again

} // namespace

DiagnosticPositionScope::DiagnosticPositionScope(const DiagnosticPosition* position) : m_previous(g_position)
{
    g_position = position;
}

DiagnosticPositionScope::~DiagnosticPositionScope()
{
    g_position = m_previous;
}

bool CurrentDiagnosticPosition(uint32_t& outLine, uint32_t& outColumn)
{
    return g_position && g_position->Get(outLine, outColumn);
}

bool CurrentDiagnosticByteOffset(uint64_t& outOffset)
{
    return g_position && g_position->GetByteOffset(outOffset);
}

void SetDiagnosticHook(DiagnosticHook hook)
{
    g_hook = std::move(hook);
}

bool HasDiagnosticHook()
{
    return static_cast<bool>(g_hook);
}

void ReportDiagnostic(int logType, std::u16string_view message)
{
    uint32_t line = 0, column = 0;
    if (!CurrentDiagnosticPosition(line, column)) line = column = 0;
    ReportDiagnosticAt(logType, message, line, column);
}

void ReportDiagnosticAt(int logType, std::u16string_view message, uint32_t line, uint32_t column)
{
    if (!g_hook || g_reporting || logType < 0 || logType > 2) return;
    Diagnostic d;
    d.severity = logType == 2 ? Diagnostic::Severity::Warning : Diagnostic::Severity::Error;
    d.line = line;
    d.column = column;
    // Messages may end in line breaks of their own; the printed form adds one.
    while (!message.empty() && (message.back() == u'\n' || message.back() == u'\r')) message.remove_suffix(1);
    d.message.assign(message);
    g_reporting = true;
    g_hook(d);
    g_reporting = false;
}
