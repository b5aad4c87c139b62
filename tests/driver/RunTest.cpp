// Whole runs through the built binary: where outputs go, which platform they are for, and
// how successes are counted.
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace TestSupport;

namespace {

const std::string kEmptyEvents = "<Events/>";

class Run : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(WriteFile(m_dir / "a.evt", kEmptyEvents)); }
    ProcessResult Go(const std::vector<std::string>& args) { return RunAssetProc(args, m_dir.Path(), {"ASSETPROC_LOG="}); }
    std::string PlatformOf(const std::string& relative)
    {
        const std::string bytes = ReadFileOr(m_dir / relative);
        return bytes.size() >= 12 ? bytes.substr(8, 4) : "<no file>";
    }
    TempDir m_dir;
};

} // namespace

TEST_F(Run, OutputFolderForms)
{
    struct Case {
        std::vector<std::string> args;
        std::string output;
    };
    const std::vector<Case> cases = {
        {{"a.evt"}, "a.evt"}, // written beside itself: "./a.evt" replaces the input with its conversion
        {{"-outdir", "o1", "a.evt"}, "o1/a.evt"},
        {{"-outdir", "o2/", "a.evt"}, "o2/a.evt"},
        {{"-outdir", "o3\\", "a.evt"}, "o3/a.evt"},
        {{"-outdir", "new/deeper/still", "a.evt"}, "new/deeper/still/a.evt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output);
        ASSERT_TRUE(WriteFile(m_dir / "a.evt", kEmptyEvents));
        const ProcessResult r = Go(c.args);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.out, "Processing [a.evt]\nSuccessfully processed 1 files");
        EXPECT_EQ(PlatformOf(c.output), "PC  ");
    }
}

TEST_F(Run, PlatformCodeReachesTheOutput)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"pc", "PC  "}, {"PC", "PC  "}, {"x360", "X360"}, {"X360", "X360"}, {"ps3", "PS3 "}, {"Ps3", "PS3 "}};
    for (const auto& [value, code] : cases) {
        SCOPED_TRACE(value);
        const ProcessResult r = Go({"-platform", value, "-outdir", "out_" + value, "a.evt"});
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(PlatformOf("out_" + value + "/a.evt"), code);
    }
}

TEST_F(Run, CountsEveryConvertedInputOfAFolder)
{
    ASSERT_TRUE(MakeDirs(m_dir / "in"));
    for (const std::string name : {"one.evt", "two.EVT", "three.evt"}) ASSERT_TRUE(WriteFile(m_dir / ("in/" + name), kEmptyEvents));
    ASSERT_TRUE(WriteFile(m_dir / "in/notes.txt", "skipped"));
    const ProcessResult r = Go({"-outdir", "out", "-indir", "in"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, "No processor found for file [in/notes.txt]");
    const std::string tail = "Successfully processed 3 files";
    ASSERT_GE(r.out.size(), tail.size());
    EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail);
    for (const std::string name : {"one.evt", "two.EVT", "three.evt"}) EXPECT_TRUE(FileExists(m_dir / ("out/" + name))) << name;
}

TEST_F(Run, OutputsWrittenBeforeAFailureStay)
{
    ASSERT_TRUE(MakeDirs(m_dir / "in"));
    ASSERT_TRUE(WriteFile(m_dir / "in/good.evt", kEmptyEvents));
    ASSERT_TRUE(WriteFile(m_dir / "in/bad.evt", "<Events>"));
    const ProcessResult r = Go({"-outdir", "out", "-indir", "in"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("Failed to process file [in/bad.evt]\n"), std::string::npos);
    EXPECT_FALSE(FileExists(m_dir / "out/bad.evt"));
    if (r.out.find("Processing [in/good.evt]") < r.out.find("Processing [in/bad.evt]")) {
        EXPECT_EQ(PlatformOf("out/good.evt"), "PC  ") << "converted before the failure, kept";
    }
}
