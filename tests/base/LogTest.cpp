#include "LogCapture.h"
#include "base/VxLog.h"
#include "base/VxString.h"
#include "base/Diagnostics.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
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

namespace {

// A reader position that says line `line`, column 1.
struct FixedPosition final : DiagnosticPosition {
    uint32_t line;
    explicit FixedPosition(uint32_t l) : line(l) {}
    bool Get(uint32_t& outLine, uint32_t& outColumn) const override
    {
        outLine = line;
        outColumn = 1;
        return true;
    }
};

// The process log's lines and the diagnostics ("LINE: message"), in the order they came.
class HoldTest : public ::testing::Test {
protected:
    HoldTest()
    {
        SetDiagnosticHook([this](const Diagnostic& d) {
            m_events.push_back("diagnostic " + std::to_string(d.line) + ": " + TestSupport::Narrow(d.message));
        });
    }
    ~HoldTest() override { SetDiagnosticHook(nullptr); }
    TestSupport::LogLinesOf<std::string> m_log{[](std::u16string_view line) {
        return "line " + TestSupport::WithoutLineNumber(line);
    }};
    std::vector<std::string>& m_events = m_log.lines; // both kinds in one list, in order
};

} // namespace

TEST_F(HoldTest, HeldReportsComeOutInOrderWithThePositionsTheyHad)
{
    {
        LogHold hold;
        {
            FixedPosition seven(7);
            const DiagnosticPositionScope at(&seven);
            Warn(u"Walk", 1, "first");
        }
        {
            FixedPosition nine(9);
            const DiagnosticPositionScope at(&nine);
            Log(u"Walk", 2, LOG_ERROR, "second");
            Log(u"Walk", 3, LOG_PHYSICS, "not a diagnostic");
            // Another thread reports as it goes while this one holds, and without this
            // thread's position.
            std::thread([] { Warn(u"Reader", 4, "from the reader"); }).join();
        }
        EXPECT_EQ(m_events, (std::vector<std::string>{"diagnostic 0: from the reader", "line Reader: WARNING: from the reader"}));
        hold.Release();
        Warn(u"Walk", 5, "after the release");
    }
    EXPECT_EQ(m_events, (std::vector<std::string>{
                            "diagnostic 0: from the reader", "line Reader: WARNING: from the reader",
                            "diagnostic 7: first", "line Walk: WARNING: first",
                            "diagnostic 9: second", "line Walk: ERROR: second",
                            "line Walk: not a diagnostic",
                            "diagnostic 0: after the release", "line Walk: WARNING: after the release"}));
}

TEST_F(HoldTest, DroppedReportsAndThoseAfterThemAreForgotten)
{
    {
        LogHold hold;
        Warn(u"Walk", 1, "held");
        hold.Drop();
        Warn(u"Walk", 2, "while dropped");
        hold.Release(); // too late: dropped stays dropped
    }
    Warn(u"Walk", 3, "after the hold");
    {
        LogHold forgotten; // ends without a decision: dropped
        Warn(u"Walk", 4, "never decided");
    }
    EXPECT_EQ(m_events, (std::vector<std::string>{"diagnostic 0: after the hold", "line Walk: WARNING: after the hold"}));
}

TEST_F(HoldTest, TooMuchHeldAsksForTheOutcome)
{
    // Reports of 100 characters: the outcome is asked for once the held text passes the limit;
    // released, the rest pass straight through; dropped, the rest are forgotten too.
    const std::string text(100, 'x');
    for (bool wentWell : {true, false}) {
        SCOPED_TRACE(wentWell);
        m_events.clear();
        int asked = 0;
        size_t reportsWhenAsked = 0;
        size_t madeWhenAsked = 0;
        {
            size_t made = 0;
            LogHold hold([&] {
                ++asked;
                reportsWhenAsked = m_events.size();
                madeWhenAsked = made;
                return wentWell;
            });
            for (; made < 40000; ++made) Log(u"Walk", 1, LOG_PHYSICS, "%hs", text.c_str());
        }
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(reportsWhenAsked, 0u); // nothing had come out before
        // Asked once the held reports passed the limit: each holds 200 bytes of message at least
        // and less than 1 KiB with everything around it.
        EXPECT_LE(madeWhenAsked, LogHold::kHeldLimit / 200);
        EXPECT_GE(madeWhenAsked, LogHold::kHeldLimit / 1024);
        // Everything came out once the outcome was known (released) or nothing (dropped).
        EXPECT_EQ(m_events.size(), wentWell ? 40000u : 0u);
    }
}

TEST_F(HoldTest, AnAssertionInWorkThatWouldNotHaveRunGivesItUp)
{
    // The outcome says the work would never have run: nothing it held, and not the assertion,
    // reaches the log; the work is given up with LogHold::Abandoned.
    {
        LogHold hold([] { return false; });
        Warn(u"Walk", 1, "held");
        EXPECT_THROW(Assert(u"Walk", 2, "broken"), LogHold::Abandoned);
        Warn(u"Walk", 3, "after");
    }
    EXPECT_TRUE(m_events.empty()) << ::testing::PrintToString(m_events);
}

TEST(LogHoldDeath, AnAssertionSettlesTheHoldBeforeItIsReported)
{
    // The held reports reach the log ahead of the assertion, in the order they were made (what
    // settle reports before it decides is held too).
    EXPECT_EXIT(
        {
            TestSupport::LogToStandardError();
            LogHold hold([] {
                Warn(u"Settle", 1, "settling");
                return true;
            });
            Warn(u"Walk", 2, "held");
            Assert(u"Walk", 3, "broken");
        },
        ::testing::ExitedWithCode(1), "Walk\\(2\\): WARNING: held\n.*Settle\\(1\\): WARNING: settling\n.*Walk\\(3\\): ERROR: broken");
}
