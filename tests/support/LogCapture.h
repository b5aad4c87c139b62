// The tests' one way to capture the log: while a LogLines lives, every line the log writes is
// kept (in one of the forms below) instead of reaching the platform sink; the sink that was set
// before is back when it ends, so captures nest. LogCapture is the same as a fixture.
#pragma once

#include "platform/Platform.h"
#include "base/VxLog.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace TestSupport {

inline std::string Narrow(std::u16string_view text)
{
    return Platform::Utf16ToUtf8(text);
}

// The forms of a kept line.
// As written, "XMLParser(57): ERROR: x\n".
inline std::string AsWritten(std::u16string_view line)
{
    return Narrow(line);
}
inline std::u16string AsWritten16(std::u16string_view line)
{
    return std::u16string(line);
}
// Without the source's line number and the line end: "XMLParser: ERROR: x".
inline std::string WithoutLineNumber(std::u16string_view line)
{
    std::string s = Narrow(line);
    const size_t open = s.find('(');
    const size_t close = s.find("): ");
    if (open != std::string::npos && close != std::string::npos && open < close) s.erase(open, close + 1 - open);
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    return s;
}

// The log the reports write to (the tests' main brought it up).
inline VxLog& ProcessLog()
{
    VxLog* log = LogOutput();
    if (!log) {
        ADD_FAILURE() << "the log is not up: the test program did not start through the tests' main";
        static VxLog fallback;
        return fallback;
    }
    return *log;
}

template <typename Line = std::string>
class LogLinesOf {
public:
    using Form = Line (*)(std::u16string_view);
    explicit LogLinesOf(Form form = DefaultForm())
    {
        m_previous = ProcessLog().SetLineSink([this, form](std::u16string_view line) { lines.push_back(form(line)); });
    }
    ~LogLinesOf() { ProcessLog().SetLineSink(std::move(m_previous)); }
    LogLinesOf(const LogLinesOf&) = delete;
    LogLinesOf& operator=(const LogLinesOf&) = delete;

    // The kept lines that contain `text`.
    size_t Count(const Line& text) const
    {
        size_t n = 0;
        for (const Line& l : lines) n += l.find(text) != Line::npos;
        return n;
    }
    bool Has(const Line& text) const { return Count(text) > 0; }
    // Every kept line, one after the other.
    Line All() const
    {
        Line all;
        for (const Line& l : lines) all += l;
        return all;
    }

    std::vector<Line> lines;

private:
    static Form DefaultForm()
    {
        if constexpr (std::is_same_v<Line, std::u16string>) return AsWritten16;
        else return AsWritten;
    }
    std::function<void(std::u16string_view)> m_previous;
};

using LogLines = LogLinesOf<std::string>;

// A fixture whose m_lines are the log's lines of the test, without line numbers.
class LogCapture : public ::testing::Test {
protected:
    LogLines m_log{WithoutLineNumber};
    std::vector<std::string>& m_lines = m_log.lines;
};

// Inside a death test: the log's lines go to standard error, where the death matcher sees them.
inline void LogToStandardError()
{
    ProcessLog().SetLineSink([](std::u16string_view line) {
        const std::string text = Narrow(line);
        std::fputs(text.c_str(), stderr);
    });
}

} // namespace TestSupport
