#include "LogCapture.h"
#include "base/VxLog.h"
#include "base/VxString.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A log of the test's own, and the lines of that log and of the process's log, as written.
class LogCapture : public ::testing::Test {
protected:
    LogCapture()
    {
        m_log.SetLineSink([this](std::u16string_view line) { m_lines.emplace_back(line); });
    }
    VxLog m_log;
    TestSupport::LogLinesOf<std::u16string> m_processLog;
    std::vector<std::u16string>& m_lines = m_processLog.lines;
};

} // namespace

TEST_F(LogCapture, DefaultsAndNames)
{
    const int off[] = {13, 16, 19, 22, 24, 28, 29, 31, 32, 38, 41};
    int offCount = 0;
    for (int t = 0; t < VxLog::kTypeCount; ++t) {
        bool expectedOff = false;
        for (int o : off) expectedOff = expectedOff || o == t;
        EXPECT_EQ(m_log.IsEnabled(t), !expectedOff) << t;
        offCount += m_log.IsEnabled(t) ? 0 : 1;
    }
    EXPECT_EQ(std::u16string(VxLog::TypeName(26)), u"Toolset Main Application");
    EXPECT_EQ(std::u16string(VxLog::TypeName(41)), u"LayoutStreaming");
    EXPECT_EQ(VxLog::TypeName(42), nullptr);
}

TEST_F(LogCapture, LineFormatAndPrefixes)
{
    const FmtArg args[] = {FmtArg(u"x.evt"), FmtArg(3)};
    m_log.Write(u"ProcessorEvt", 120, 0, "Failed to open file [%ls] %d", args, 2);
    m_log.Write(u"GFFWriter", 7, 2, "careful", nullptr, 0);
    m_log.Write(u"Physics", 9, 15, "plain", nullptr, 0);
    m_log.Write(u"GFF", 1, 22, "off by default", nullptr, 0);
    m_log.Write(u"Bad", 1, 42, "no such type", nullptr, 0);
    m_log.Write(u"Bad", 1, -1, "no such type", nullptr, 0);
    EXPECT_EQ(m_lines, (std::vector<std::u16string>{u"ProcessorEvt(120): ERROR: Failed to open file [x.evt] 3\n",
                                                    u"GFFWriter(7): WARNING: careful\n", u"Physics(9): plain\n"}));
}

TEST_F(LogCapture, LongMessagesAreCut)
{
    const std::u16string text(2000, u'm');
    const FmtArg args[] = {FmtArg(text)};
    m_log.Write(u"S", 1, 3, "%ls", args, 1);
    ASSERT_EQ(m_lines.size(), 1u);
    // "S(1): " and the message, cut to 1023 characters, then the line end.
    EXPECT_EQ(m_lines[0].size(), 1023u + 1u);
    EXPECT_EQ(m_lines[0].substr(0, 7), u"S(1): m");
    EXPECT_EQ(m_lines[0].back(), u'\n');
}

TEST_F(LogCapture, ConfigurationSilencesLogButNotWarn)
{
    m_log.ConfigureFromText("[LogTypes]\nWarning=0\nGFF=1\nFile Access = 010\n");
    EXPECT_FALSE(m_log.IsEnabled(2));
    EXPECT_TRUE(m_log.IsEnabled(22));
    EXPECT_TRUE(m_log.IsEnabled(4));
    m_log.Write(u"A", 1, 2, "dropped", nullptr, 0);
    m_log.Write(u"A", 2, 2, "forced like a warning", nullptr, 0, true);
    EXPECT_EQ(m_lines, (std::vector<std::u16string>{u"A(2): WARNING: forced like a warning\n"}));
}

TEST_F(LogCapture, WarnAndFormatFailureReachTheLog)
{
    VxLog& log = TestSupport::ProcessLog();
    const bool was = log.IsEnabled(2);
    log.SetEnabled(2, false); // Warn ignores the flag
    Warn(u"Caller", 55, "value %d ignored", 4);
    VxString s(u"kept");
    s.Format("%ls");
    log.SetEnabled(2, was);
    ASSERT_EQ(m_lines.size(), 2u);
    EXPECT_EQ(m_lines[0], u"Caller(55): WARNING: value 4 ignored\n");
    EXPECT_NE(m_lines[1].find(u"WARNING: VxString::Format - Format of string failed.  This is very bad and needs to be fixed right away.\n"),
              std::u16string::npos);
    EXPECT_EQ(s, VxString(u"kept"));
}

// Log, Warn and Assert reach the log that start-up injected, and nothing else: a test that
// injects a log of its own gets every report, the process's log none.
TEST_F(LogCapture, ReportsGoToTheInjectedLog)
{
    VxLog* const processLog = LogOutput();
    ASSERT_NE(processLog, nullptr) << "the tests' main brings the log up";
    SetLogOutput(&m_log);
    Log(u"Here", 3, LOG_ERROR, "into the injected log %d", 3);
    Warn(u"Here", 4, "warned");
    Log(u"Here", 5, LOG_GFF, "off by default");
    SetLogOutput(processLog);
    Log(u"There", 6, LOG_ERROR, "back in the process's log");
    // The test's log writes into m_lines as well; the process's capture follows it.
    EXPECT_EQ(m_lines, (std::vector<std::u16string>{u"Here(3): ERROR: into the injected log 3\n", u"Here(4): WARNING: warned\n",
                                                    u"There(6): ERROR: back in the process's log\n"}));
}

// A capture inside another takes the lines while it lives; the outer one has them again after.
TEST(LogCaptureNesting, InnerCaptureGivesTheLogBack)
{
    TestSupport::LogLines outer;
    Log(u"A", 1, LOG_ERROR, "first");
    {
        TestSupport::LogLines inner;
        Log(u"A", 2, LOG_ERROR, "second");
        EXPECT_EQ(inner.lines, std::vector<std::string>{"A(2): ERROR: second\n"});
    }
    Log(u"A", 3, LOG_ERROR, "third");
    EXPECT_EQ(outer.lines, (std::vector<std::string>{"A(1): ERROR: first\n", "A(3): ERROR: third\n"}));
}
