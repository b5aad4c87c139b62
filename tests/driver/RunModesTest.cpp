// The run's modes through the built binary: the JSON report (read with a JSON parser), parallel
// workers, going on after failures, and what counts as a failure.
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

using namespace TestSupport;
using nlohmann::json;

namespace {

const std::string kEvents = "<Events/>";
const std::string kJunk = "this is not XML";
// An animation without its Length: converted, with one warning at line 1, column 1.
const std::string kWarnedAnimation = "<Animation Name=\"w.ani\"></Animation>";

class RunModes : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(WriteFile(m_dir / "junk.evt", kJunk));
        ASSERT_TRUE(WriteFile(m_dir / "a.evt", kEvents));
        ASSERT_TRUE(WriteFile(m_dir / "m.msh.xml", kJunk));
        ASSERT_TRUE(WriteFile(m_dir / "x.txt", "x"));
        ASSERT_TRUE(WriteFile(m_dir / "w.ani.xml", kWarnedAnimation));
    }
    ProcessResult Go(const std::vector<std::string>& args) { return RunAssetProc(args, m_dir.Path(), {"ASSETPROC_LOG="}); }
    json Report(const std::string& name)
    {
        const std::string text = ReadFileOr(m_dir / name, "");
        return json::parse(text, nullptr, false);
    }
    static std::vector<std::string> Lines(const std::string& text)
    {
        std::vector<std::string> lines;
        size_t at = 0;
        while (at < text.size()) {
            const size_t end = text.find('\n', at);
            lines.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
            if (end == std::string::npos) break;
            at = end + 1;
        }
        return lines;
    }
    TempDir m_dir;
};

} // namespace

TEST_F(RunModes, ReportHoldsEveryInputInOrder)
{
    const ProcessResult r =
        Go({"-outdir", "o", "-platform", "X360", "-report", "r.json", "-keepgoing", "junk.evt", "a.evt", "m.msh.xml", "x.txt", "w.ani.xml"});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    const json doc = Report("r.json");
    ASSERT_FALSE(doc.is_discarded()) << ReadFileOr(m_dir / "r.json");
    EXPECT_EQ(doc["converter"]["name"], "assetproc");
    EXPECT_EQ(doc["converter"]["version"], "1.0.0");
    EXPECT_EQ(doc["settings"]["platform"], "x360");
    EXPECT_EQ(doc["settings"]["outdir"], "o/");
    EXPECT_EQ(doc["settings"]["keepgoing"], true);
    EXPECT_EQ(doc["settings"]["jobs"], 1);
    EXPECT_EQ(doc["exit_code"], 1);

    const json& inputs = doc["inputs"];
    ASSERT_EQ(inputs.size(), 5u);
    const std::vector<std::string> names = {"junk.evt", "a.evt", "m.msh.xml", "x.txt", "w.ani.xml"};
    const std::vector<std::string> statuses = {"failed", "converted", "skipped", "skipped", "converted"};
    const std::vector<json> processors = {"evt", "evt", nullptr, nullptr, "ani"};
    for (size_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i]);
        EXPECT_EQ(inputs[i]["input"], names[i]);
        EXPECT_EQ(inputs[i]["status"], statuses[i]);
        EXPECT_EQ(inputs[i]["processor"], processors[i]);
        EXPECT_TRUE(inputs[i]["seconds"].is_number());
    }
    // The failure says why, with the input's line and column.
    const json& why = inputs[0]["diagnostics"][0];
    EXPECT_EQ(why["severity"], "error");
    EXPECT_EQ(why["line"], 1);
    EXPECT_EQ(why["column"], 1);
    EXPECT_EQ(why["message"], "Failed to parse XML file: syntax error  Line Number: 1");
    EXPECT_EQ(inputs[0]["outputs"].size(), 0u);
    // Outputs with the sizes the files have.
    ASSERT_EQ(inputs[1]["outputs"].size(), 1u);
    EXPECT_EQ(inputs[1]["outputs"][0]["path"], "o/a.evt");
    EXPECT_EQ(inputs[1]["outputs"][0]["bytes"], ReadFileOr(m_dir / "o/a.evt").size());
    ASSERT_EQ(inputs[4]["outputs"].size(), 2u);
    EXPECT_EQ(inputs[4]["outputs"][0]["path"], "o/w.ani");
    EXPECT_EQ(inputs[4]["outputs"][1]["path"], "o/w.gad");
    EXPECT_EQ(inputs[4]["outputs"][1]["bytes"], ReadFileOr(m_dir / "o/w.gad").size());
    ASSERT_EQ(inputs[4]["diagnostics"].size(), 1u);
    EXPECT_EQ(inputs[4]["diagnostics"][0]["severity"], "warning");
    EXPECT_EQ(inputs[4]["diagnostics"][0]["message"], "Attribute [Length] missing from tag [Animation]");
    EXPECT_EQ(doc["summary"], json({{"converted", 2}, {"skipped", 2}, {"failed", 1}, {"not_run", 0}}));

    // Without -keepgoing the inputs after the failure are never started.
    Go({"-outdir", "o", "-report", "s.json", "junk.evt", "a.evt"});
    const json stopped = Report("s.json");
    ASSERT_FALSE(stopped.is_discarded());
    EXPECT_EQ(stopped["inputs"][1]["status"], "not run");
    EXPECT_EQ(stopped["summary"]["not_run"], 1);
}

TEST_F(RunModes, KeepGoingTriesEveryInputAndNamesTheFailures)
{
    ASSERT_TRUE(WriteFile(m_dir / "bad.evt", "<Events>"));
    const ProcessResult r = Go({"-outdir", "o", "-keepgoing", "junk.evt", "a.evt", "bad.evt"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "Processing [junk.evt]\nProcessing [a.evt]\nProcessing [bad.evt]\n");
    EXPECT_TRUE(FileExists(m_dir / "o/a.evt"));
    const std::vector<std::string> lines = Lines(r.err);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "Failed to process 2 of 3 files: [junk.evt], [bad.evt]");
}

TEST_F(RunModes, WarningsQuietAndWerror)
{
    const std::string warning = "w.ani.xml:1:1: warning: Attribute [Length] missing from tag [Animation]\n";
    ProcessResult r = Go({"-outdir", "o", "w.ani.xml"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, warning);

    r = Go({"-outdir", "o", "-quiet", "w.ani.xml"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, "");

    // -werror fails the input and takes its outputs away, so that nothing picks them up.
    r = Go({"-outdir", "e", "-werror", "w.ani.xml"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, warning + "w.ani.xml: error: 1 warning treated as errors (-werror); the outputs were removed\n"
                               "Failed to process file [w.ani.xml]\n");
    EXPECT_FALSE(FileExists(m_dir / "e/w.ani"));
    EXPECT_FALSE(FileExists(m_dir / "e/w.gad"));

    // Errors are shown however quiet the run.
    r = Go({"-outdir", "o", "-quiet", "junk.evt"});
    EXPECT_NE(r.err.find("junk.evt:1:1: error: "), std::string::npos) << r.err;
}

// Parallel workers write the same bytes as a serial run, print each line whole, and report in
// input order. Standard error is a pipe here: no progress line.
TEST_F(RunModes, JobsMatchASerialRun)
{
    std::vector<std::string> inputs;
    for (int i = 0; i < 24; ++i) {
        const std::string name = "in/e" + std::to_string(i) + ".evt";
        if (i == 0) {
            ASSERT_TRUE(MakeDirs(m_dir / "in"));
        }
        ASSERT_TRUE(WriteFile(m_dir / name, "<Events><Event Name=\"n" + std::to_string(i) + "\" Time=\"" +
                                                std::to_string(i) + "\"/></Events>"));
        inputs.push_back(name);
    }
    inputs.insert(inputs.begin() + 5, "junk.evt");
    inputs.insert(inputs.begin() + 9, "w.ani.xml");
    inputs.push_back("x.txt");

    // Both runs write into o/ (outputs and report name it); the first one's files are moved aside.
    auto run = [&](const std::string& keep, const std::string& jobs) {
        std::vector<std::string> args = {"-outdir", "o", "-keepgoing", "-jobs", jobs, "-report", "o.json"};
        args.insert(args.end(), inputs.begin(), inputs.end());
        const ProcessResult r = Go(args);
        std::filesystem::rename(m_dir / "o", m_dir / keep);
        std::filesystem::rename(m_dir / "o.json", m_dir / (keep + ".json"));
        return r;
    };
    const ProcessResult serial = run("serial", "1");
    const ProcessResult parallel = run("parallel", "2");
    EXPECT_EQ(serial.exitCode, 1);
    EXPECT_EQ(parallel.exitCode, 1);
    EXPECT_EQ(parallel.err.find('\r'), std::string::npos);

    for (const std::string& input : inputs) {
        if (input.rfind("in/", 0) != 0) continue;
        const std::string name = input.substr(3);
        const std::string bytes = ReadFileOr(m_dir / ("serial/" + name));
        EXPECT_NE(bytes, "<missing>") << name;
        EXPECT_EQ(ReadFileOr(m_dir / ("parallel/" + name)), bytes) << name;
    }
    EXPECT_EQ(ReadFileOr(m_dir / "parallel/w.ani"), ReadFileOr(m_dir / "serial/w.ani"));
    // The same lines, each whole; the order between inputs may differ.
    std::vector<std::string> a = Lines(serial.out), b = Lines(parallel.out);
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    EXPECT_EQ(a, b);
    a = Lines(serial.err);
    b = Lines(parallel.err);
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    EXPECT_EQ(a, b);

    json s = Report("serial.json"), p = Report("parallel.json");
    ASSERT_FALSE(s.is_discarded());
    ASSERT_FALSE(p.is_discarded());
    for (json* doc : {&s, &p})
        for (json& input : (*doc)["inputs"]) input.erase("seconds");
    EXPECT_EQ(s["inputs"].dump(), p["inputs"].dump());
}

// Without -keepgoing the first failure stops new work; inputs already handed out may finish.
TEST_F(RunModes, JobsStopAfterAFailure)
{
    ASSERT_TRUE(MakeDirs(m_dir / "in"));
    std::vector<std::string> args = {"-outdir", "o", "-jobs", "2", "-report", "r.json", "junk.evt"};
    // Many more inputs than one worker converts while the failure travels back: a run that went on
    // handing out inputs would leave none unstarted.
    for (int i = 0; i < 300; ++i) {
        const std::string name = "in/e" + std::to_string(i) + ".evt";
        ASSERT_TRUE(WriteFile(m_dir / name, kEvents));
        args.push_back(name);
    }
    const ProcessResult r = Go(args);
    EXPECT_EQ(r.exitCode, 1);
    const json doc = Report("r.json");
    ASSERT_FALSE(doc.is_discarded());
    EXPECT_EQ(doc["inputs"][0]["status"], "failed");
    EXPECT_GT(doc["summary"]["not_run"].get<int>(), 0) << r.out;
}

// An input with a warning per element prints and keeps its first 1000 diagnostics and sums up the
// rest in one line; they still count for -werror. The same with -jobs (the worker sends them).
TEST_F(RunModes, DiagnosticsBeyondTheFirstThousandAreCounted)
{
    // 1500 unknown elements: each is reported by both walks, 3000 warnings.
    std::string xml = "<ModelHierarchy Name=\"m\">\n";
    for (int i = 0; i < 1500; ++i) xml += "<x/>\n";
    xml += "</ModelHierarchy>\n";
    ASSERT_TRUE(WriteFile(m_dir / "many.mmh.xml", xml));
    for (const std::vector<std::string>& extra : {std::vector<std::string>{}, std::vector<std::string>{"-jobs", "2"}}) {
        std::vector<std::string> args = {"-outdir", "out", "-report", "r.json"};
        args.insert(args.end(), extra.begin(), extra.end());
        args.insert(args.end(), {"many.mmh.xml", "a.evt"});
        const ProcessResult r = Go(args);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        const std::vector<std::string> lines = Lines(r.err);
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                [](const std::string& l) { return l.find("warning: Unknown node name [x]") != std::string::npos; }),
                  1000);
        EXPECT_NE(r.err.find("many.mmh.xml: warning: 0 more errors and 2000 more warnings not shown (the first 1000 are)\n"),
                  std::string::npos);
        const json report = Report("r.json");
        ASSERT_TRUE(report.is_object());
        EXPECT_EQ(report["inputs"][0]["diagnostics"].size(), 1001u);
    }
    const ProcessResult strict = Go({"-outdir", "out", "-werror", "many.mmh.xml"});
    EXPECT_EQ(strict.exitCode, 1);
    EXPECT_NE(strict.err.find("3000 warnings treated as errors"), std::string::npos) << strict.err.substr(0, 300);
}
