// Whole runs through the built binary: where outputs go, which platform they are for, and
// how successes are counted.
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

using namespace TestSupport;

namespace {

const std::string kEmptyEvents = "<Events/>";

// Each test gets its own temporary folder holding a.evt. Go runs the built binary in that folder
// with ASSETPROC_LOG set to empty, so output can be compared byte for byte.
class Run : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(WriteFile(m_dir / "a.evt", kEmptyEvents)); }
    ProcessResult Go(const std::vector<std::string>& args) { return RunAssetProc(args, m_dir.Path(), {"ASSETPROC_LOG="}); }
    // Reads the four bytes at offsets 8 to 11 of an output, where the platform code is written. A
    // file shorter than 12 bytes gives "<no file>", which never equals a four-character code.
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
    // The first case has no -outdir. Its output therefore lands on ./a.evt, which is also the
    // input file of the other cases.
    const std::vector<Case> cases = {
        {{"in/a.evt"}, "a.evt"}, // the default output folder is the working folder
        {{"-outdir", "o1", "a.evt"}, "o1/a.evt"},
        {{"-outdir", "o2/", "a.evt"}, "o2/a.evt"},
        {{"-outdir", "o3\\", "a.evt"}, "o3/a.evt"},
        {{"-outdir", "new/deeper/still", "a.evt"}, "new/deeper/still/a.evt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output);
        // All inputs are written again before each case, because the first case overwrites ./a.evt
        // with its converted output.
        ASSERT_TRUE(WriteFile(m_dir / "a.evt", kEmptyEvents));
        ASSERT_TRUE(MakeDirs(m_dir / "in"));
        ASSERT_TRUE(WriteFile(m_dir / "in/a.evt", kEmptyEvents));
        const ProcessResult r = Go(c.args);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        // c.args.back() is the input path as given, so the first case prints "Processing
        // [in/a.evt]".
        EXPECT_EQ(r.out, "Processing [" + c.args.back() + "]\nSuccessfully processed 1 files\n");
        // With no -platform given, the output carries the PC code.
        EXPECT_EQ(PlatformOf(c.output), "PC  ");
    }
}

TEST_F(Run, PlatformCodeReachesTheOutput)
{
    // The platform value is matched without regard to case. Each code is four bytes padded with
    // spaces, for example "ps3" becomes "PS3 ".
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"pc", "PC  "}, {"PC", "PC  "}, {"x360", "X360"}, {"X360", "X360"}, {"ps3", "PS3 "}, {"Ps3", "PS3 "}};
    for (const auto& [value, code] : cases) {
        SCOPED_TRACE(value);
        // Each value gets its own output folder, so one case's file cannot pass for another's.
        const ProcessResult r = Go({"-platform", value, "-outdir", "out_" + value, "a.evt"});
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(PlatformOf("out_" + value + "/a.evt"), code);
    }
}

TEST_F(Run, CountsEveryConvertedInputOfAFolder)
{
    ASSERT_TRUE(MakeDirs(m_dir / "in"));
    // two.EVT checks that the extension is matched without regard to case.
    for (const std::string name : {"one.evt", "two.EVT", "three.evt"}) ASSERT_TRUE(WriteFile(m_dir / ("in/" + name), kEmptyEvents));
    ASSERT_TRUE(WriteFile(m_dir / "in/notes.txt", "skipped"));
    const ProcessResult r = Go({"-outdir", "out", "-indir", "in"});
    EXPECT_EQ(r.exitCode, 0);
    // An input with no processor is reported on standard error but does not fail the run, and it
    // is not counted: 3 files, not 4.
    EXPECT_EQ(r.err, "No processor found for file [in/notes.txt]\n");
    const std::string tail = "Successfully processed 3 files\n";
    ASSERT_GE(r.out.size(), tail.size());
    // Only the closing line is compared, because the order in which the folder's files are
    // processed is not fixed.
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
    // The folder order is not fixed, and the run stops at the failure. So good.evt is checked only
    // when it was processed before bad.evt.
    if (r.out.find("Processing [in/good.evt]") < r.out.find("Processing [in/bad.evt]")) {
        EXPECT_EQ(PlatformOf("out/good.evt"), "PC  ") << "converted before the failure, kept";
    }
}

// A write that comes up short (here: the file-size limit of the process) fails the conversion
// and leaves the file it was to replace whole, with nothing else beside it.
TEST_F(Run, ShortWriteKeepsThePreviousOutput)
{
    const std::string mesh = SourcePath("examples/two_groups.msh.xml");
    ASSERT_TRUE(FileExists(mesh));
    ASSERT_TRUE(MakeDirs(m_dir / "o"));
    // A normal conversion first gives the full output. It must be over 512 bytes for the one-block
    // limit below to cut it short.
    ASSERT_EQ(RunAssetProc({"-outdir", "o", "mmdtogff", mesh}, m_dir.Path()).exitCode, 0);
    const std::string converted = ReadFileOr(m_dir / "o/two_groups.msh");
    ASSERT_GT(converted.size(), 512u) << "the limit below must cut this file";
    // previous.msh is the input of the byte-swap case.
    ASSERT_TRUE(WriteFile(m_dir / "previous.msh", converted));

    struct Case {
        const char* name;
        std::string args;
    };
    const Case cases[] = {
        {"mesh conversion", "mmdtogff '" + mesh + "'"},
        {"byte swap", "-platform x360 byteswapgff previous.msh"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both files that a case could replace start as "OLD". Each case's own target and the
        // other file must both stay unchanged.
        ASSERT_TRUE(WriteFile(m_dir / "o/two_groups.msh", "OLD"));
        ASSERT_TRUE(WriteFile(m_dir / "o/previous.msh", "OLD"));
        // 512-byte blocks; with SIGXFSZ ignored the write returns short instead of killing.
        const ProcessResult r = RunProgram(
            {"/bin/sh", "-c", "trap '' XFSZ; ulimit -f 1; exec '" + AssetProcPath() + "' -outdir o " + c.args}, m_dir.Path(),
            {"ASSETPROC_LOG="});
        EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
        EXPECT_NE(r.err.find("Failed to process file ["), std::string::npos);
        EXPECT_EQ(ReadFileOr(m_dir / "o/two_groups.msh"), "OLD");
        EXPECT_EQ(ReadFileOr(m_dir / "o/previous.msh"), "OLD");
        // Only the two OLD files may remain in the folder. A temporary file left over from the cut
        // write would make three.
        EXPECT_EQ(ListFolder(m_dir / "o").size(), 2u) << "no temporary file is left behind";
    }
}

// Replacing an output keeps the old file's permissions, and a folder in the output's place is
// a failure, as before.
TEST_F(Run, ReplacedOutputKeepsItsModeAndFoldersAreNotReplaced)
{
    ASSERT_TRUE(MakeDirs(m_dir / "o"));
    ASSERT_TRUE(WriteFile(m_dir / "o/a.evt", "OLD"));
    // The mode 0640 is set first, so keeping the old file's permissions is visible after the
    // replace.
    ASSERT_EQ(chmod((m_dir / "o/a.evt").c_str(), 0640), 0);
    EXPECT_EQ(Go({"-outdir", "o", "a.evt"}).exitCode, 0);
    EXPECT_EQ(PlatformOf("o/a.evt"), "PC  ");
    struct stat st {};
    ASSERT_EQ(stat((m_dir / "o/a.evt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);

    // A folder named a.evt sits where the output would go. The run must fail and leave that folder
    // in place.
    ASSERT_TRUE(MakeDirs(m_dir / "d/a.evt"));
    const ProcessResult r = Go({"-outdir", "d", "a.evt"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(FileExists(m_dir / "d/a.evt"));
}
