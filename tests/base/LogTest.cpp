#include "base/Utilities.h"
#include "base/VxLog.h"
#include "base/VxString.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Collects the log's lines for one test.
class LogCapture : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_log.SetLineSink([this](std::u16string_view line) { m_lines.emplace_back(line); });
        Utilities::Get().GetLog().SetLineSink([this](std::u16string_view line) { m_lines.emplace_back(line); });
    }
    void TearDown() override { Utilities::Get().GetLog().SetLineSink(nullptr); }
    VxLog m_log;
    std::vector<std::u16string> m_lines;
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
    VxLog& log = Utilities::Get().GetLog();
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
