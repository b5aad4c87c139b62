// The command line, pinned through the built binary: stdout, stderr and exit code compared
// exactly for a table of command lines.
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

using namespace TestSupport;

namespace {

// One row of a command-line table: the name labels failures, and stdout, stderr and the exit code
// must all match exactly, so any extra or missing line fails the row.
struct CliCase {
    const char* name;
    std::vector<std::string> args;
    std::string out;
    std::string err;
    int exitCode;
};

// Every usage error ends with this line, after its own message, and exits with 2.
const std::string kSeeHelp = "Run 'assetproc --help' for the usage.\n";

// Every case runs in a fresh folder holding: d/ (a.txt, sub/inner.txt), d2/ (b.txt),
// junk.evt (not XML), mesh/m.msh.xml (not XML), x.txt, a.ani, evt, and exports/ with
// locomotion.anb and a.evt (both valid).
class CommandLine : public ::testing::Test {
protected:
    // If one of these ASSERT_TRUE checks fails, gtest skips the test body, so no test runs against
    // a half-built folder.
    void SetUp() override
    {
        ASSERT_TRUE(MakeDirs(m_dir / "d/sub"));
        ASSERT_TRUE(MakeDirs(m_dir / "d2"));
        ASSERT_TRUE(MakeDirs(m_dir / "mesh"));
        ASSERT_TRUE(MakeDirs(m_dir / "exports"));
        ASSERT_TRUE(WriteFile(m_dir / "d/a.txt", "a"));
        ASSERT_TRUE(WriteFile(m_dir / "d/sub/inner.txt", "inner"));
        ASSERT_TRUE(WriteFile(m_dir / "d2/b.txt", "b"));
        ASSERT_TRUE(WriteFile(m_dir / "junk.evt", "this is not XML"));
        ASSERT_TRUE(WriteFile(m_dir / "mesh/m.msh.xml", "this is not XML"));
        // Each of these three has no processor: x.txt by its ending, a.ani though it looks like an
        // animation, and evt because its name is shorter than the .evt ending.
        for (const char* name : {"x.txt", "a.ani", "evt"}) ASSERT_TRUE(WriteFile(m_dir / name, "x"));
        // These two are the only valid inputs. The help test and OutputsNeverReplaceInputs use
        // them to show that a refusal leaves them unchanged.
        ASSERT_TRUE(WriteFile(m_dir / "exports/locomotion.anb", "<ModelAnimationTree Name=\"t\"/>"));
        ASSERT_TRUE(WriteFile(m_dir / "exports/a.evt", "<Events/>"));
    }
    // By default ASSETPROC_LOG is given with no value, the same setting as the quiet run in
    // LogReachesStandardErrorOnlyWhenAsked. The expected stderr texts therefore hold only
    // diagnostics and run-loop messages.
    ProcessResult Run(const std::vector<std::string>& args, const std::vector<std::string>& env = {"ASSETPROC_LOG="},
                      const std::string& folder = "")
    {
        // An empty folder runs the binary in the fixture's folder; for example, "exports" runs it
        // in m_dir / "exports", so relative inputs such as locomotion.anb resolve there.
        return RunAssetProc(args, folder.empty() ? m_dir.Path() : m_dir / folder, env);
    }
    // All rows run one after another in the one folder SetUp built, so a row sees whatever earlier
    // rows left there (an o folder, for instance).
    void RunTable(const std::vector<CliCase>& cases)
    {
        for (const CliCase& c : cases) {
            // The three checks below are the same for every row, so this trace is the only thing
            // that tells which row failed.
            SCOPED_TRACE(c.name);
            const ProcessResult r = Run(c.args);
            EXPECT_EQ(r.out, c.out);
            EXPECT_EQ(r.err, c.err);
            EXPECT_EQ(r.exitCode, c.exitCode);
        }
    }
    // A new temporary folder for each test. Its / operator yields path strings that are passed
    // straight to the process and file helpers.
    TempDir m_dir;
};

// The program's own path is printed before this tail, so the expected text is built from
// AssetProcPath() and not written out in full.
const std::string kUsageTail =
    " [-outdir <out-dir>] [-platform <x360,pc,ps3>] [options] [-indir<input-directory> / <input-file>]\n";

} // namespace

// With no arguments at all, the usage goes to stdout with exit 1, unlike the usage errors below,
// which go to stderr with exit 2.
TEST_F(CommandLine, NoArgumentsPrintsUsageWithProgramName)
{
    const ProcessResult r = Run({});
    EXPECT_EQ(r.out, "Incorrect arguments. Usage: " + AssetProcPath() + kUsageTail);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.exitCode, 1);
}

// The documented forms keep working.
TEST_F(CommandLine, DocumentedForms)
{
    // Finding no processor is not a failure: the run says so on stderr, counts 0 files and exits
    // 0. An unknown platform exits 2 with empty stdout, so it is checked before any input is
    // processed. The byte sequence in the non-ASCII row must come back unchanged in the message.
    RunTable({
        {"single input, no processor", {"x.txt"},
         "Processing [x.txt]\nSuccessfully processed 0 files\n", "No processor found for file [x.txt]\n", 0},
        {"platform value folded", {"-platform", "Ps3", "x.txt"},
         "Processing [x.txt]\nSuccessfully processed 0 files\n", "No processor found for file [x.txt]\n", 0},
        {"keyword folded", {"-PLATFORM", "X360", "-OutDir", "o", "x.txt"},
         "Processing [x.txt]\nSuccessfully processed 0 files\n", "No processor found for file [x.txt]\n", 0},
        {"unknown platform stops the run", {"-platform", "xbox", "junk.evt"}, "", "Unknown platform [xbox]\n", 2},
        {"platform value is not folded beyond ASCII", {"-platform", "p\xC3\xA7", "x.txt"}, "",
         "Unknown platform [p\xC3\xA7]\n", 2},
        {"later platform overrides", {"-platform", "pc", "-platform", "nope", "x.txt"}, "", "Unknown platform [nope]\n", 2},
        {"indir takes files, not subfolders", {"-indir", "d"},
         "Processing [d/a.txt]\nSuccessfully processed 0 files\n", "No processor found for file [d/a.txt]\n", 0},
        {"folder ending in a separator", {"-indir", "d/"},
         "Processing [d/a.txt]\nSuccessfully processed 0 files\n", "No processor found for file [d/a.txt]\n", 0},
        {"Windows separators", {"-indir", "d\\"},
         "Processing [d\\a.txt]\nSuccessfully processed 0 files\n", "No processor found for file [d\\a.txt]\n", 0},
        {"the argument after indir's folder is an option", {"-indir", "mesh", "mmdtogff"},
         "Processing [mesh/m.msh.xml]\n",
         "mesh/m.msh.xml:1:1: error: Failed to parse XML file: syntax error  Line Number: 1\n"
         "Failed to Parse file [mesh/m.msh.xml]\nFailed to process file [mesh/m.msh.xml]\n", 1},
        {"a failed conversion ends the run, saying why", {"-outdir", "o", "junk.evt"}, "Processing [junk.evt]\n",
         "junk.evt:1:1: error: Failed to parse XML file: syntax error  Line Number: 1\n"
         "junk.evt: error: Failed to parse and build events junk.evt\n"
         "Failed to process file [junk.evt]\n", 1},
        {"byteswapgff takes every input", {"-outdir", "o", "byteswapgff", "d/a.txt"}, "Processing [d/a.txt]\n",
         "d/a.txt: error: Not a GFF V4.0 file [d/a.txt]\nFailed to process file [d/a.txt]\n", 1},
        {"a.ani is no animation", {"a.ani"}, "Processing [a.ani]\nSuccessfully processed 0 files\n",
         "No processor found for file [a.ani]\n", 0},
        {"a name shorter than the ending", {"evt"}, "Processing [evt]\nSuccessfully processed 0 files\n",
         "No processor found for file [evt]\n", 0},
    });
}

// Mistakes that used to convert the wrong thing, or nothing, with exit 0.
TEST_F(CommandLine, MistakesAreUsageErrors)
{
    // Each row here exits 2 with empty stdout, so nothing is processed. The last row shows that
    // after -- the message drops "or option word", because option words are no longer looked for.
    RunTable({
        {"misspelled keyword", {"-platfrom", "x360", "exports/a.evt"}, "",
         "assetproc: unknown keyword [-platfrom] (did you mean -platform?)\n" + kSeeHelp, 2},
        {"two dashes", {"--platform", "x360", "exports/a.evt"}, "",
         "assetproc: unknown keyword [--platform] (did you mean -platform?)\n" + kSeeHelp, 2},
        {"misspelled option word", {"mmdtogf", "mesh/m.msh.xml"}, "",
         "assetproc: no such input file or option word [mmdtogf] (did you mean mmdtogff?)\n" + kSeeHelp, 2},
        {"option word in capitals", {"MMDTOGFF", "mesh/m.msh.xml"}, "",
         "assetproc: no such input file or option word [MMDTOGFF] (did you mean mmdtogff? option words are "
         "case-sensitive)\n" + kSeeHelp, 2},
        {"keyword without a dash", {"outdir", "o", "exports/a.evt"}, "",
         "assetproc: no such input file or option word [outdir] (did you mean -outdir?)\n" + kSeeHelp, 2},
        {"input that does not exist", {"-outdir", "o", "nosuch.evt"}, "",
         "assetproc: no such input file or option word [nosuch.evt]\n" + kSeeHelp, 2},
        {"folder that does not exist", {"-indir", "nosuchdir"}, "",
         "assetproc: cannot read the folder [nosuchdir]: No such file or directory\n" + kSeeHelp, 2},
        {"keyword without its value", {"-indir", "d2", "-platform"}, "",
         "assetproc: the keyword -platform needs a value\n" + kSeeHelp, 2},
        {"outdir with nothing after it", {"-outdir", "dir"}, "", "assetproc: no input given\n" + kSeeHelp, 2},
        {"jobs that is no number", {"-jobs", "two", "x.txt"}, "",
         "assetproc: -jobs needs a number from 1 to 256, not [two]\n" + kSeeHelp, 2},
        {"everything after -- is an input", {"--", "-platform"}, "",
         "assetproc: no such input file [-platform]\n" + kSeeHelp, 2},
    });
}

TEST_F(CommandLine, HelpAndVersion)
{
    // The help flag is found in the middle of a conversion command, in three spellings including
    // capitals. It must win over the rest of the line.
    for (const char* flag : {"-h", "--help", "-HELP"}) {
        SCOPED_TRACE(flag);
        const ProcessResult r = Run({"-outdir", "o", flag, "exports/a.evt"});
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.err, "");
        // Every keyword, option word, environment variable and exit code is named.
        for (const char* word : {"-outdir", "-platform", "-indir", "-report", "-jobs", "-keepgoing", "-quiet", "-werror",
                                 "--version", "mmdtogff", "byteswapgff", "ASSETPROC_LOG", "VxLog.ini", "Exit codes: 0",
                                 "; 1 ", "; 2 "})
            EXPECT_NE(r.out.find(word), std::string::npos) << word;
        // Only after the named words are checked: the o folder must hold no output, so help
        // converted nothing.
        EXPECT_FALSE(FileExists(m_dir / "o/a.evt")) << "help converts nothing";
    }
    const ProcessResult v = Run({"--version"});
    EXPECT_EQ(v.exitCode, 0);
    // The version, then the converter's identity (64 hex digits, see the cache).
    EXPECT_TRUE(::testing::internal::RE::FullMatch(v.out, ::testing::internal::RE("assetproc 1\\.0\\.0\nconverter identity [0-9a-f]+\n")))
        << v.out;
    // The regex accepts any number of hex digits, so this size check pins them to exactly 64. The
    // fixed text is 16 + 20 = 36 bytes, so the whole output must be 100 bytes.
    EXPECT_EQ(v.out.size(), std::string("assetproc 1.0.0\nconverter identity \n").size() + 64);
    // The dump tool is a separate binary and reports its own version line.
    const ProcessResult g = RunProgram({GffDumpPath(), "--version"});
    EXPECT_EQ(g.exitCode, 0);
    EXPECT_EQ(g.out, "gffdump 1.0.0\n");
}

// Several inputs: every bare argument in order, so that shell globs work; -indir folders in name
// order, after each other.
TEST_F(CommandLine, SeveralInputsInOrder)
{
    ASSERT_TRUE(MakeDirs(m_dir / "six"));
    // The names are deliberately out of alphabetical order. Bare arguments must keep this order,
    // while -indir must sort them.
    const std::vector<std::string> names = {"f.evt", "b.evt", "e.evt", "a.evt", "d.evt", "c.evt"};
    for (const std::string& n : names) ASSERT_TRUE(WriteFile(m_dir / ("six/" + n), "<Events/>"));
    std::vector<std::string> args = {"-outdir", "o", "-platform", "x360"};
    std::string out;
    for (const std::string& n : names) {
        args.push_back("six/" + n);
        out += "Processing [six/" + n + "]\n";
    }
    ProcessResult r = Run(args);
    EXPECT_EQ(r.out, out + "Successfully processed 6 files\n");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // The four bytes at offset 8 of each output must read X360, which shows that -platform reached
    // every input, not just the first.
    for (const std::string& n : names) EXPECT_EQ(ReadFileOr(m_dir / ("o/" + n)).substr(8, 4), "X360") << n;

    // Two -indir folders with an -outdir between them. Each folder is sorted by name and the
    // folders follow argument order. d2/b.txt is processed but not counted, so the count stays at
    // 6.
    r = Run({"-indir", "six", "-outdir", "p", "-indir", "d2"});
    EXPECT_EQ(r.out, "Processing [six/a.evt]\nProcessing [six/b.evt]\nProcessing [six/c.evt]\nProcessing [six/d.evt]\n"
                     "Processing [six/e.evt]\nProcessing [six/f.evt]\nProcessing [d2/b.txt]\n"
                     "Successfully processed 6 files\n");
    EXPECT_EQ(r.err, "No processor found for file [d2/b.txt]\n");
}

// The run stops at the first failure: inputs after it are never started (an -indir folder's
// files come in name order).
TEST_F(CommandLine, FailureStopsBeforeLaterInputs)
{
    ASSERT_TRUE(MakeDirs(m_dir / "mix"));
    // Sorted by name these are 1.txt, 2.evt, 3.txt, 4.txt and 5.txt. 1.txt has no processor, which
    // is not a failure, and 2.evt does not parse. So 3.txt through 5.txt must never appear.
    for (const char* n : {"5.txt", "3.txt", "2.evt", "4.txt", "1.txt"}) ASSERT_TRUE(WriteFile(m_dir / ("mix/" + std::string(n)), "not XML"));
    const ProcessResult r = Run({"-outdir", "o", "-indir", "mix"});
    EXPECT_EQ(r.out, "Processing [mix/1.txt]\nProcessing [mix/2.evt]\n");
    EXPECT_EQ(r.err, "No processor found for file [mix/1.txt]\n"
                     "mix/2.evt:1:1: error: Failed to parse XML file: syntax error  Line Number: 1\n"
                     "mix/2.evt: error: Failed to parse and build events mix/2.evt\n"
                     "Failed to process file [mix/2.evt]\n");
    EXPECT_EQ(r.exitCode, 1);
}

// A mesh export without mmdtogff is skipped with one line saying how to convert it.
TEST_F(CommandLine, SkippedMeshSaysHow)
{
    // Without mmdtogff a mesh export is skipped, not failed: exit 0, a count of 0, and the exact
    // command to use.
    const ProcessResult r = Run({"mesh/m.msh.xml"});
    EXPECT_EQ(r.out, "Processing [mesh/m.msh.xml]\nSuccessfully processed 0 files\n");
    EXPECT_EQ(r.err, "Skipped [mesh/m.msh.xml]: mesh exports are converted only with the option word mmdtogff "
                     "(assetproc mmdtogff ... mesh/m.msh.xml)\n");
    EXPECT_EQ(r.exitCode, 0);
}

// An output that would replace one of the run's inputs is refused before anything is converted.
TEST_F(CommandLine, OutputsNeverReplaceInputs)
{
    // The contents before any run, compared after each refused run to prove neither input was
    // touched.
    const std::string anb = ReadFileOr(m_dir / "exports/locomotion.anb");
    const std::string evt = ReadFileOr(m_dir / "exports/a.evt");
    // link points at exports, so link/.. is the fixture folder and link/../exports names exports
    // again by another spelling.
    ASSERT_EQ(symlink((m_dir / "exports").c_str(), (m_dir / "link").c_str()), 0);
    ASSERT_TRUE(MakeDirs(m_dir / "h"));
    // A hard link shares the input's contents, so writing the output h/a.evt would change
    // exports/a.evt even though the names differ.
    ASSERT_EQ(link((m_dir / "exports/a.evt").c_str(), (m_dir / "h/a.evt").c_str()), 0);
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string folder;
        std::string output;
        std::string input;
    };
    const std::vector<Case> cases = {
        {"default output folder is the input's", {"locomotion.anb"}, "exports", "./locomotion.anb", "locomotion.anb"},
        {"output folder named as the input's", {"-outdir", "exports", "exports/a.evt"}, "", "exports/a.evt", "exports/a.evt"},
        {"through a link and ..", {"-outdir", "link/../exports", "exports/a.evt"}, "", "link/../exports/a.evt", "exports/a.evt"},
        {"a hard link of the input", {"-outdir", "h", "exports/a.evt"}, "", "h/a.evt", "exports/a.evt"},
        {"byte swap into its own folder", {"-platform", "x360", "byteswapgff", "a.evt"}, "exports", "./a.evt", "a.evt"},
    };
    // The -report path is checked against the inputs as well, with its own message and exit 1.
    const ProcessResult report = Run({"-outdir", "o", "-report", "exports/a.evt", "exports/a.evt"});
    EXPECT_EQ(report.exitCode, 1);
    EXPECT_EQ(report.err, "assetproc: error: the report [exports/a.evt] would replace the input [exports/a.evt]. "
                          "Nothing was converted.\n");
    EXPECT_EQ(ReadFileOr(m_dir / "exports/a.evt"), evt);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = c.args;
        // c.folder is the folder to run in. With no -outdir the output lands beside the input,
        // which the program prints as ./locomotion.anb.
        const ProcessResult r = Run(args, {"ASSETPROC_LOG="}, c.folder);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "assetproc: error: the output [" + c.output + "] of [" + c.input + "] would replace the input [" +
                             c.input + "]; choose another -outdir. Nothing was converted.\n");
        EXPECT_EQ(ReadFileOr(m_dir / "exports/locomotion.anb"), anb);
        EXPECT_EQ(ReadFileOr(m_dir / "exports/a.evt"), evt);
    }
}

// The CMake route's step removes the outputs of a failed conversion: never the input itself,
// which the converter refused to replace.
TEST_F(CommandLine, CMakeStepKeepsAnInputTheConverterRefusedToReplace)
{
    const std::string input = m_dir / "exports/a.evt";
    const std::string before = ReadFileOr(input);
    // The -outdir value ends in a slash and names the input's own folder, so the converter
    // refuses. The step must pass on exit 1 and must not delete the input while cleaning up.
    const ProcessResult r = RunProgram({"/bin/sh", SourcePath("cmake/AssetProcStep.sh"), m_dir / "step.log", "1", input,
                                        AssetProcPath(), "-outdir", m_dir / "exports/", input},
                                       m_dir.Path());
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("would replace the input"), std::string::npos) << r.err;
    EXPECT_EQ(ReadFileOr(input), before);
}

// On a terminal, one self-overwriting progress line; never in a pipe (every other test).
TEST_F(CommandLine, ProgressOnlyOnATerminal)
{
    // script(1) (Debian's bsdutils, always installed) gives the run a terminal; its output is what
    // the terminal showed.
    const ProcessResult r = RunProgram({"/usr/bin/script", "-qec", AssetProcPath() + " -outdir o exports/a.evt x.txt", "/dev/null"},
                                       m_dir.Path(), {"ASSETPROC_LOG="});
    // On failure, both streams are printed, since script(1) merges what the terminal showed into
    // stdout.
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    // \r returns to the start of the line and ESC[K clears the rest, so each "[n/total] name" line
    // overwrites the one before.
    EXPECT_NE(r.out.find("\r[1/2] a.evt\x1b[K"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\r[2/2] x.txt\x1b[K"), std::string::npos) << r.out;
}

TEST_F(CommandLine, NonAsciiAndInvalidUtf8NamesSurvive)
{
    ASSERT_TRUE(MakeDirs(m_dir / "n"));
    // The literal is split before "de" because a hex escape would otherwise run on into those
    // letters and change the byte.
    const std::string utf8 = "\xC3\xBCnic\xC3\xB8" "de \xE2\x82\xAC.txt";
    // These bytes are deliberately not valid UTF-8. The name must still pass through unchanged to
    // the file system and into the messages.
    const std::string bad = "bad\xFF\xFE\xC3.txt";
    for (const std::string& name : {utf8, bad}) {
        ASSERT_TRUE(WriteFile(m_dir / ("n/" + name), "x"));
        const ProcessResult r = Run({"n/" + name});
        EXPECT_EQ(r.out, "Processing [n/" + name + "]\nSuccessfully processed 0 files\n");
        EXPECT_EQ(r.err, "No processor found for file [n/" + name + "]\n");
        EXPECT_EQ(r.exitCode, 0);
    }
    // Only presence is checked here, not order, since these names have no obvious byte order to
    // pin.
    const ProcessResult r = Run({"-indir", "n"});
    EXPECT_NE(r.out.find("Processing [n/" + utf8 + "]\n"), std::string::npos);
    EXPECT_NE(r.out.find("Processing [n/" + bad + "]\n"), std::string::npos);
}

// Diagnostics are on whatever the log says; the log adds its own lines when asked.
TEST_F(CommandLine, LogReachesStandardErrorOnlyWhenAsked)
{
    // These two lines, in file:line:col form, appear whatever the log setting is.
    const std::string diagnostics = "junk.evt:1:1: error: Failed to parse XML file: syntax error  Line Number: 1\n"
                                    "junk.evt: error: Failed to parse and build events junk.evt\n";
    const ProcessResult quiet = Run({"-outdir", "o", "junk.evt"});
    EXPECT_EQ(quiet.err, diagnostics + "Failed to process file [junk.evt]\n");

    // With the log on stderr, log lines are added among the diagnostics, so only their form and
    // the final run-loop line are checked.
    const ProcessResult loud = Run({"-outdir", "o", "junk.evt"}, {"ASSETPROC_LOG=stderr"});
    EXPECT_EQ(loud.out, "Processing [junk.evt]\n");
    EXPECT_EQ(loud.exitCode, 1);
    // At least one line in the log's form, then the run loop's own message.
    EXPECT_TRUE(::testing::internal::RE::PartialMatch(loud.err, ::testing::internal::RE("[A-Za-z0-9_:]+\\([0-9]+\\): ERROR: ")))
        << loud.err;
    const std::string tail = "Failed to process file [junk.evt]\n";
    // Asserted first so that the substr below cannot be given a start position past the end.
    ASSERT_GE(loud.err.size(), tail.size());
    EXPECT_EQ(loud.err.substr(loud.err.size() - tail.size()), tail);

    const std::string logFile = m_dir / "run.log";
    // The line written beforehand must still lead the file after the run.
    ASSERT_TRUE(WriteFile(logFile, "earlier line\n"));
    const ProcessResult toFile = Run({"-outdir", "o", "junk.evt"}, {"ASSETPROC_LOG=" + logFile});
    EXPECT_EQ(toFile.err, diagnostics + "Failed to process file [junk.evt]\n");
    const std::string logged = ReadFileOr(logFile);
    // rfind with position 0 is true only when the text starts with this line.
    EXPECT_EQ(logged.rfind("earlier line\n", 0), 0u) << "the log file is appended to";
    // The log keeps its own line format here, unlike the file:line:col form that stderr shows for
    // the same failure.
    EXPECT_NE(logged.find("XMLParser(27): ERROR: Failed to parse XML file: syntax error  Line Number: 1\n"), std::string::npos)
        << logged;
}
