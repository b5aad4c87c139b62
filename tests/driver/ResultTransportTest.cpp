// How a worker process hands an input's result to the one that prints: every field arrives as it
// was, the printed bytes exactly (file names need not be UTF-8), and damaged bytes are refused.
#include "driver/Report.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

InputResult EveryField()
{
    InputResult r;
    r.status = InputResult::Status::Failed;
    r.processor = "ProcessorMmh";
    r.outputs = {{"out/a\xFF.mmh", 1234}, {"out/a.phy", 0}};
    Diagnostic warning;
    warning.severity = Diagnostic::Severity::Warning;
    warning.line = 7;
    warning.column = 3;
    warning.message = u"odd \xDCFF byte"; // a byte that was not UTF-8, as the text layer keeps it
    Diagnostic error;
    error.message = u"failed";
    r.diagnostics = {warning, error};
    r.omittedWarnings = 5;
    r.omittedErrors = 1ull << 40;
    r.seconds = 0.1; // not exact in binary: must arrive as the same double
    r.printed = {{InputResult::Printed::Out, "Processing [a\xFF\xFE.mmh.xml]\n", 0},
                 {InputResult::Printed::Diag, "", 1},
                 {InputResult::Printed::Err, std::string("nul \0 inside\n", 14), 0}};
    r.cache = "stored";
    return r;
}

TEST(ResultTransport, EveryFieldArrivesAsItWas)
{
    const InputResult sent = EveryField();
    InputResult got;
    ASSERT_TRUE(DeserializeResult(SerializeResult(sent), got));
    EXPECT_EQ(got.status, InputResult::Status::Failed);
    EXPECT_EQ(got.processor, "ProcessorMmh");
    ASSERT_EQ(got.outputs.size(), 2u);
    EXPECT_EQ(got.outputs[0].path, "out/a\xFF.mmh");
    EXPECT_EQ(got.outputs[0].bytes, 1234);
    EXPECT_EQ(got.outputs[1].path, "out/a.phy");
    ASSERT_EQ(got.diagnostics.size(), 2u);
    EXPECT_EQ(got.diagnostics[0].severity, Diagnostic::Severity::Warning);
    EXPECT_EQ(got.diagnostics[0].line, 7u);
    EXPECT_EQ(got.diagnostics[0].column, 3u);
    EXPECT_EQ(got.diagnostics[0].message, u"odd \xDCFF byte");
    EXPECT_EQ(got.diagnostics[1].severity, Diagnostic::Severity::Error);
    EXPECT_EQ(got.omittedWarnings, 5u);
    EXPECT_EQ(got.omittedErrors, 1ull << 40);
    EXPECT_EQ(got.seconds, 0.1);
    ASSERT_EQ(got.printed.size(), 3u);
    EXPECT_EQ(got.printed[0].kind, InputResult::Printed::Out);
    EXPECT_EQ(got.printed[0].text, "Processing [a\xFF\xFE.mmh.xml]\n");
    EXPECT_EQ(got.printed[1].kind, InputResult::Printed::Diag);
    EXPECT_EQ(got.printed[1].diag, 1u);
    EXPECT_EQ(got.printed[2].kind, InputResult::Printed::Err);
    EXPECT_EQ(got.printed[2].text, std::string("nul \0 inside\n", 14));
    EXPECT_EQ(got.cache, "stored");
}

// A worker that died while it wrote leaves a cut answer; bytes after the end are not an answer
// either; a printed line may not point at a diagnostic that is not there.
TEST(ResultTransport, DamagedBytesAreRefused)
{
    const std::string bytes = SerializeResult(EveryField());
    for (size_t length = 0; length < bytes.size(); ++length) {
        InputResult got;
        EXPECT_FALSE(DeserializeResult(bytes.substr(0, length), got)) << length;
    }
    InputResult longer;
    EXPECT_FALSE(DeserializeResult(bytes + '\0', longer));

    InputResult dangling = EveryField();
    dangling.printed[1].diag = 2;
    InputResult got;
    EXPECT_FALSE(DeserializeResult(SerializeResult(dangling), got));
}

#ifndef _WIN32
// The reason the worker pipe carries bytes and not the cache's JSON record: a name that is not
// UTF-8 prints the same bytes from a worker as from a serial run (JSON text would have replaced
// them).
TEST(ResultTransport, WorkersPrintNamesThatAreNotUtf8AsTheyAre)
{
    TestSupport::TempDir dir;
    const std::vector<std::string> names = {"a\xFF.evt", "b\xFE\xC3.evt", "c.evt"};
    for (const std::string& name : names) ASSERT_TRUE(TestSupport::WriteFile(dir / name, "<Events/>"));
    auto run = [&](const std::string& jobs) {
        std::vector<std::string> args = {"-outdir", "o" + jobs, "-jobs", jobs};
        args.insert(args.end(), names.begin(), names.end());
        TestSupport::ProcessResult r = TestSupport::RunAssetProc(args, dir.Path(), {"ASSETPROC_LOG="});
        std::vector<std::string> lines;
        for (size_t at = 0; at < r.out.size();) {
            const size_t end = r.out.find('\n', at);
            lines.push_back(r.out.substr(at, end - at));
            at = end == std::string::npos ? r.out.size() : end + 1;
        }
        std::sort(lines.begin(), lines.end());
        return lines;
    };
    const std::vector<std::string> serial = run("1");
    EXPECT_NE(std::find(serial.begin(), serial.end(), "Processing [a\xFF.evt]"), serial.end());
    EXPECT_EQ(run("3"), serial);
}
#endif

} // namespace
