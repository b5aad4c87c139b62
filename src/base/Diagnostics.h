// The errors and warnings of a conversion, as the person who runs it sees them. Every log line
// of type Error, Assert or Warning is also handed to the diagnostic hook (whatever the log
// settings say), with the position in the input when the reader that is running knows it.
// The driver installs the hook and prints "INPUT:LINE:COLUMN: error: message".
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

struct Diagnostic {
    enum class Severity : uint8_t { Warning, Error };
    Severity severity = Severity::Error;
    uint32_t line = 0;   // 1-based; 0 when the position is not known
    uint32_t column = 0; // 1-based; 0 when not known
    std::u16string message;
};

// Where in the input the running reader is (the tokenizer while it parses).
class DiagnosticPosition {
public:
    virtual ~DiagnosticPosition() = default;
    // False when the reader cannot tell.
    virtual bool Get(uint32_t& outLine, uint32_t& outColumn) const = 0;
    // The byte offset in the input, where that is cheaper to have than the line (a tokenizer
    // counts lines by going over every byte); false when the reader cannot tell.
    virtual bool GetByteOffset(uint64_t& /*outOffset*/) const { return false; }
};

// Makes `position` the current one of the calling thread for its lifetime; the previous one
// comes back afterwards.
class DiagnosticPositionScope {
public:
    explicit DiagnosticPositionScope(const DiagnosticPosition* position);
    ~DiagnosticPositionScope();
    DiagnosticPositionScope(const DiagnosticPositionScope&) = delete;
    DiagnosticPositionScope& operator=(const DiagnosticPositionScope&) = delete;

private:
    const DiagnosticPosition* m_previous;
};

// The position of the current DiagnosticPosition; false when there is none or it cannot tell.
bool CurrentDiagnosticPosition(uint32_t& outLine, uint32_t& outColumn);
bool CurrentDiagnosticByteOffset(uint64_t& outOffset);

using DiagnosticHook = std::function<void(const Diagnostic&)>;
// Null removes the hook.
void SetDiagnosticHook(DiagnosticHook hook);
bool HasDiagnosticHook();
// Called by the log for types 0 (error), 1 (assert) and 2 (warning).
void ReportDiagnostic(int logType, std::u16string_view message);
// The same with the position it had when it was made (0, 0: not known): a report held back and
// handed on later.
void ReportDiagnosticAt(int logType, std::u16string_view message, uint32_t line, uint32_t column);
