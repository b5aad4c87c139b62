// The command line, pinned through the built binary: stdout, stderr and exit code compared
// exactly for a table of command lines.
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace TestSupport;

namespace {

struct CliCase {
    const char* name;
    std::vector<std::string> args;
    std::string out;
    std::string err;
    int exitCode;
};

// Every case runs in a fresh folder holding: d/ (a.txt, sub/inner.txt), d2/ (b.txt),
// junk.evt (not XML), mesh/m.msh.xml (not XML).
class CommandLine : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(MakeDirs(m_dir / "d/sub"));
        ASSERT_TRUE(MakeDirs(m_dir / "d2"));
        ASSERT_TRUE(MakeDirs(m_dir / "mesh"));
        ASSERT_TRUE(WriteFile(m_dir / "d/a.txt", "a"));
        ASSERT_TRUE(WriteFile(m_dir / "d/sub/inner.txt", "inner"));
        ASSERT_TRUE(WriteFile(m_dir / "d2/b.txt", "b"));
        ASSERT_TRUE(WriteFile(m_dir / "junk.evt", "this is not XML"));
        ASSERT_TRUE(WriteFile(m_dir / "mesh/m.msh.xml", "this is not XML"));
    }
    ProcessResult Run(const std::vector<std::string>& args, const std::vector<std::string>& env = {"ASSETPROC_LOG="})
    {
        return RunAssetProc(args, m_dir.Path(), env);
    }
    TempDir m_dir;
};

const std::string kUsageTail =
    " [-outdir <out-dir>] [-platform <x360,pc,ps3>] [options] [-indir<input-directory> / <input-file>]\n";

} // namespace

TEST_F(CommandLine, NoArgumentsPrintsUsageWithProgramName)
{
    const ProcessResult r = Run({});
    EXPECT_EQ(r.out, "Incorrect arguments. Usage: " + AssetProcPath() + kUsageTail);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.exitCode, 1);
}

TEST_F(CommandLine, Table)
{
    const std::vector<CliCase> cases = {
        {"single input, no processor", {"x.txt"},
         "Processing [x.txt]\nSuccessfully processed 0 files", "No processor found for file [x.txt]", 0},
        {"platform value folded", {"-platform", "Ps3", "x.txt"},
         "Processing [x.txt]\nSuccessfully processed 0 files", "No processor found for file [x.txt]", 0},
        {"keyword folded", {"-PLATFORM", "X360", "-OutDir", "o", "x.txt"},
         "Processing [x.txt]\nSuccessfully processed 0 files", "No processor found for file [x.txt]", 0},
        {"unknown platform stops the run", {"-platform", "xbox", "junk.evt"}, "Unknown platform [xbox]\n", "", 2},
        {"platform value is not folded beyond ASCII", {"-platform", "p\xC3\xA7", "x.txt"},
         "Unknown platform [p\xC3\xA7]\n", "", 2},
        {"later platform overrides", {"-platform", "pc", "-platform", "nope", "x.txt"}, "Unknown platform [nope]\n", "", 2},
        {"outdir with nothing after it is also the input", {"-outdir", "dir"},
         "Processing [dir]\nSuccessfully processed 0 files", "No processor found for file [dir]", 0},
        {"indir takes files, not subfolders", {"-indir", "d"},
         "Processing [d/a.txt]\nSuccessfully processed 0 files", "No processor found for file [d/a.txt]", 0},
        {"folder ending in a separator", {"-indir", "d/"},
         "Processing [d/a.txt]\nSuccessfully processed 0 files", "No processor found for file [d/a.txt]", 0},
        {"Windows separators", {"-indir", "d\\"},
         "Processing [d\\a.txt]\nSuccessfully processed 0 files", "No processor found for file [d\\a.txt]", 0},
        {"second indir replaces the first", {"-indir", "d", "-indir", "d2"},
         "Processing [d2/b.txt]\nSuccessfully processed 0 files", "No processor found for file [d2/b.txt]", 0},
        {"missing folder adds nothing", {"-indir", "nowhere"}, "Successfully processed 0 files", "", 0},
        {"keyword standing last after indir reads an empty value", {"-indir", "d2", "-platform"},
         "Unknown platform []\n", "", 2},
        {"a mesh input without mmdtogff is skipped silently", {"mesh/m.msh.xml"},
         "Processing [mesh/m.msh.xml]\nSuccessfully processed 0 files", "", 0},
        {"option words are case-sensitive", {"MMDTOGFF", "mesh/m.msh.xml"},
         "Processing [mesh/m.msh.xml]\nSuccessfully processed 0 files", "", 0},
        {"the argument after indir's folder is an option", {"-indir", "mesh", "mmdtogff"},
         "Processing [mesh/m.msh.xml]\n", "Failed to Parse file [mesh/m.msh.xml]Failed to process file [mesh/m.msh.xml]\n", 1},
        {"a failed conversion ends the run", {"junk.evt"}, "Processing [junk.evt]\n", "Failed to process file [junk.evt]\n", 1},
        {"endings fold ASCII case", {"JUNK.EVT"}, "Processing [JUNK.EVT]\n", "Failed to process file [JUNK.EVT]\n", 1},
        {"byteswapgff takes every input", {"byteswapgff", "d/a.txt"},
         "Processing [d/a.txt]\n", "Failed to process file [d/a.txt]\n", 1},
        {"a.ani is no animation", {"a.ani"}, "Processing [a.ani]\nSuccessfully processed 0 files",
         "No processor found for file [a.ani]", 0},
        {"a name shorter than the ending", {"evt"}, "Processing [evt]\nSuccessfully processed 0 files",
         "No processor found for file [evt]", 0},
    };
    for (const CliCase& c : cases) {
        SCOPED_TRACE(c.name);
        const ProcessResult r = Run(c.args);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.exitCode, c.exitCode);
    }
}

// The run stops at the first failure: inputs listed after it are never started.
TEST_F(CommandLine, FailureStopsBeforeLaterInputs)
{
    ASSERT_TRUE(MakeDirs(m_dir / "mix"));
    const std::vector<std::string> names = {"1.txt", "2.evt", "3.txt", "4.txt", "5.txt"};
    for (const std::string& n : names) ASSERT_TRUE(WriteFile(m_dir / ("mix/" + n), "not XML"));
    // The order of the folder listing is the system's: read it the same way.
    const std::vector<std::string> order = ListFolder(m_dir / "mix");
    ASSERT_EQ(order.size(), names.size());

    const ProcessResult r = Run({"-indir", "mix"});
    std::string out, err;
    for (const std::string& n : order) {
        out += "Processing [mix/" + n + "]\n";
        if (n == "2.evt") {
            err += "Failed to process file [mix/2.evt]\n";
            break;
        }
        err += "No processor found for file [mix/" + n + "]";
    }
    EXPECT_EQ(r.out, out);
    EXPECT_EQ(r.err, err);
    EXPECT_EQ(r.exitCode, 1);
}

TEST_F(CommandLine, NonAsciiAndInvalidUtf8NamesSurvive)
{
    ASSERT_TRUE(MakeDirs(m_dir / "n"));
    const std::string utf8 = "\xC3\xBCnic\xC3\xB8" "de \xE2\x82\xAC.txt";
    const std::string bad = "bad\xFF\xFE\xC3.txt";
    for (const std::string& name : {utf8, bad}) {
        ASSERT_TRUE(WriteFile(m_dir / ("n/" + name), "x"));
        const ProcessResult r = Run({"n/" + name});
        EXPECT_EQ(r.out, "Processing [n/" + name + "]\nSuccessfully processed 0 files");
        EXPECT_EQ(r.err, "No processor found for file [n/" + name + "]");
        EXPECT_EQ(r.exitCode, 0);
    }
    const ProcessResult r = Run({"-indir", "n"});
    EXPECT_NE(r.out.find("Processing [n/" + utf8 + "]\n"), std::string::npos);
    EXPECT_NE(r.out.find("Processing [n/" + bad + "]\n"), std::string::npos);
}

TEST_F(CommandLine, LogReachesStandardErrorOnlyWhenAsked)
{
    const ProcessResult quiet = Run({"junk.evt"});
    EXPECT_EQ(quiet.err, "Failed to process file [junk.evt]\n");

    const ProcessResult loud = Run({"junk.evt"}, {"ASSETPROC_LOG=stderr"});
    EXPECT_EQ(loud.out, "Processing [junk.evt]\n");
    EXPECT_EQ(loud.exitCode, 1);
    // At least one line in the log's form, then the run loop's own message.
    EXPECT_TRUE(::testing::internal::RE::PartialMatch(loud.err, ::testing::internal::RE("[A-Za-z0-9_:]+\\([0-9]+\\): ERROR: ")))
        << loud.err;
    const std::string tail = "Failed to process file [junk.evt]\n";
    ASSERT_GE(loud.err.size(), tail.size());
    EXPECT_EQ(loud.err.substr(loud.err.size() - tail.size()), tail);

    const std::string logFile = m_dir / "run.log";
    ASSERT_TRUE(WriteFile(logFile, "earlier line\n"));
    const ProcessResult toFile = Run({"junk.evt"}, {"ASSETPROC_LOG=" + logFile});
    EXPECT_EQ(toFile.err, "Failed to process file [junk.evt]\n");
    const std::string logged = ReadFileOr(logFile);
    EXPECT_EQ(logged.rfind("earlier line\n", 0), 0u) << "the log file is appended to";
    EXPECT_GT(logged.size(), std::string("earlier line\n").size());
}
