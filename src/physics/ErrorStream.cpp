/*
 * Turns the physics SDK's reports into engine log entries. ReportError formats a line through
 * ErrorText, which names the code with CodeName, then raises an assertion for codes 1 to 4 and 107
 * and a warning for any other code. ReportAssertViolation builds its own text, asserts and always
 * asks the SDK to continue. Print logs the message under the physics channel.
 */
#include "physics/ErrorStream.h"

#include "base/VxLog.h"
#include "base/VxString.h"

namespace Physics {

namespace {
// Each log call passes one of these as its line argument, one per reporting method.
constexpr int kLineReportError = 58;
constexpr int kLineAssertViolation = 77;
constexpr int kLinePrint = 90;
} // namespace

const char16_t* ErrorStream::CodeName(int code)
{
    switch (code) {
    case 1: return u"Invalid Parameter";
    case 2: return u"Invalid Operation";
    case 3: return u"Out of Memory";
    case 4: return u"Internal Error";
    case 107: return u"Assertion";
    case 205: return u"DB Info";
    case 206: return u"DB Warning";
    case 208: return u"DB Print";
    default: return u"Unknown Error";
    }
}

std::u16string ErrorStream::ErrorText(int code, const char* message, const char* file, int line)
{
    VxString text(file ? file : "");
    text += u" (";
    text += VxString(static_cast<int32_t>(line));
    text += u") :";
    text += CodeName(code);
    text += u": ";
    text += VxString(message ? message : "");
    return text.Str();
}

void ErrorStream::ReportError(int code, const char* message, const char* file, int line)
{
    const std::u16string text = ErrorText(code, message, file, line);
    // These are the same codes CodeName gives error and assertion names. The "DB" codes and
    // unknown codes only warn.
    switch (code) {
    case 1:
    case 2:
    case 3:
    case 4:
    case 107:
        Assert(u"ErrorStream", kLineReportError, "%ls", text);
        break;
    default:
        Warn(u"ErrorStream", kLineReportError, "%ls", text);
        break;
    }
}

PhysSdk::AssertResponse ErrorStream::ReportAssertViolation(const char* message, const char* file, int line)
{
    VxString text(u"access violation : ");
    text += VxString(message ? message : "");
    text += u"(";
    text += VxString(file ? file : "");
    text += u" line ";
    text += VxString(static_cast<int32_t>(line));
    text += u")";
    Assert(u"ErrorStream", kLineAssertViolation, "%ls", text);
    // There is no message box to ask; a debugger that resumed the process continues.
    return PhysSdk::kAssertContinue;
}

void ErrorStream::Print(const char* message)
{
    const VxString text(message ? message : "");
    Log(u"ErrorStream", kLinePrint, LOG_PHYSICS, "%ls", text);
}

} // namespace Physics
