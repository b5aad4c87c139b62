// Assertions end the process: exercised through a separate program.
#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace TestSupport;

namespace {

// Runs the separate ASSERT_PROBE program with `mode` as its argument, the extra environment
// entries, and `cwd` as the working folder (empty keeps the default). It returns the exit code and
// the captured standard output and error.
ProcessResult Probe(const std::string& mode, const std::vector<std::string>& env, const std::string& cwd = "")
{
    return RunProgram({ASSERT_PROBE, mode}, cwd, env);
}

} // namespace

TEST(Assertion, EndsTheRunWithExitCodeOneAndNoConsoleText)
{
    // With an empty ASSETPROC_LOG the assertion writes nothing to either stream; only the line
    // printed earlier reaches standard output.
    const ProcessResult r = Probe("dynarray", {"ASSETPROC_LOG="});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "Processing [probe]\n") << "lines printed before the assertion are flushed";
    EXPECT_EQ(r.err, "");
}

TEST(Assertion, LogLineNamesSizeAndIndex)
{
    const ProcessResult r = Probe("dynarray", {"ASSETPROC_LOG=stderr"});
    EXPECT_EQ(r.exitCode, 1);
    // The source line and the array's address vary, so they are matched as digit runs; the address
    // may be space-padded. Size 3 and index 5 come from the probe's own array.
    EXPECT_TRUE(::testing::internal::RE::FullMatch(
        r.err, ::testing::internal::RE("VxDynArray\\([0-9]+\\): ERROR: Invalid index passed to VxDynArray\\[0x *[0-9A-F]+\\] Size: 3 Index: 5\n")))
        << r.err;
}

TEST(Assertion, BeforeUtilitiesGoesToStandardErrorAndAborts)
{
    const ProcessResult r = Probe("before-utilities", {"ASSETPROC_LOG="});
    EXPECT_EQ(r.exitCode, 128 + 6); // SIGABRT
    EXPECT_EQ(r.err, "Probe(7): Nothing is up yet\n");

    // Logging before the utilities exist aborts as well. The expected text keeps the message's
    // "\n\r" pair exactly.
    const ProcessResult early = Probe("log-before-utilities", {"ASSETPROC_LOG="});
    EXPECT_EQ(early.exitCode, 128 + 6);
    EXPECT_EQ(early.err,
              "Utilities(748): Attempting to access Utilities system before it's created!\n\rMove this call to after the system is up.\n");
}

// Log types are chosen by VxLog.ini in the working folder; warnings are always written.
TEST(LogConfiguration, FileInWorkingFolderSwitchesTypes)
{
    const std::string defaults =
        "Probe(21): WARNING: a warning 21\n"
        "Probe(23): WARNING: a warning-type line\n"
        "Probe(24): ERROR: an error line\n"
        "Probe(25): a logging line\n";
    TempDir dir;
    // The fresh folder has no VxLog.ini, so the default log types apply.
    ProcessResult r = Probe("warn", {"ASSETPROC_LOG=stderr"}, dir.Path());
    EXPECT_EQ(r.err, defaults);
    EXPECT_EQ(r.out, "done\n");

    // Going by the expected output, only the [logtypes] section counts, matched without regard to
    // case. Error=0 under [Other] changes nothing, and the spaced hex "gff = 0x1" switches GFF
    // lines on. Warning=0 (with a CRLF end) silences the warning-type line but not the warning
    // itself. After this Logging pair the logging line is gone.
    ASSERT_TRUE(WriteFile(dir / "VxLog.ini", "; comment\n[Other]\nError=0\n[logtypes]\n  gff = 0x1\nWarning=0\r\nLogging=-3\nLogging=1\n"));
    r = Probe("warn", {"ASSETPROC_LOG=stderr"}, dir.Path());
    EXPECT_EQ(r.err,
              "Probe(21): WARNING: a warning 21\n"
              "Probe(22): a GFF line\n"
              "Probe(24): ERROR: an error line\n");
}
