// A large model hierarchy is read on a second thread while the .mmh walk goes ahead: the files,
// the log lines and the diagnostics (with their input lines) must be those of reading first and
// walking after, also when the document turns out not to parse after the walk went over a part.
#include "MmhTestSupport.h"
#include "LogCapture.h"

#include "processors/mmh/ProcessorMmh.h"

#include "base/Diagnostics.h"
#include "gff/GFFFormat.h"
#include "platform/Platform.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

using namespace MmhTest;
using Kordane::Mmh::ReadAheadSettings;
using Kordane::Mmh::SetReadAhead;
using TestSupport::TempDir;

namespace {

struct Outcome {
    bool processed = false;
    std::string mmh, phy;
    std::vector<std::string> log;         // as written
    std::vector<std::string> diagnostics; // "LINE:COLUMN: warning|error: message"
};

// Converts `xml` in this process with `settings` for the read ahead.
Outcome Convert(const std::string& xml, const ReadAheadSettings& settings, uint32_t platform = GFF::kPlatformPC)
{
    TempDir dir;
    EXPECT_TRUE(TestSupport::WriteFile(dir / "t.mmh.xml", xml));
    Outcome run;
    const ReadAheadSettings before = SetReadAhead(settings);
    {
        TestSupport::LogLines log;
        SetDiagnosticHook([&run](const Diagnostic& d) {
            run.diagnostics.push_back(std::to_string(d.line) + ":" + std::to_string(d.column) + ": " +
                                      (d.severity == Diagnostic::Severity::Warning ? "warning: " : "error: ") +
                                      TestSupport::Narrow(d.message));
        });
        ProcessorMmh processor(platform);
        run.processed = processor.Process(VxString(Platform::Utf8ToUtf16(dir / "t.mmh.xml")),
                                          VxString(Platform::Utf8ToUtf16(dir / "out/")));
        SetDiagnosticHook(nullptr);
        run.log = log.lines;
    }
    // The temporary folder differs from run to run.
    for (std::vector<std::string>* lines : {&run.log, &run.diagnostics})
        for (std::string& line : *lines)
            for (size_t at; (at = line.find(dir.Path())) != std::string::npos;) line.replace(at, dir.Path().size(), "DIR");
    SetReadAhead(before);
    run.mmh = TestSupport::ReadFileOr(dir / "out/t.mmh");
    run.phy = TestSupport::ReadFileOr(dir / "out/t.phy");
    return run;
}

constexpr ReadAheadSettings kReadFirst{INT64_MAX, 1u << 20};

void ExpectSame(const Outcome& expected, const Outcome& got)
{
    EXPECT_EQ(got.processed, expected.processed);
    EXPECT_TRUE(got.mmh == expected.mmh) << "the .mmh differs";
    EXPECT_TRUE(got.phy == expected.phy) << "the .phy differs";
    EXPECT_EQ(got.log, expected.log);
    EXPECT_EQ(got.diagnostics, expected.diagnostics);
}

// The sample with, right after its document element's start tag, a long run of children the
// walks report: an element neither walk knows, a placement with a bad number, a mesh hierarchy.
std::string WithReportedChildren(const std::string& sample, int count)
{
    std::string children;
    for (int i = 0; i < count; ++i) {
        children += "\n<NoSuchThing" + std::to_string(i) + "/>";
        children += "\n<MeshHierarchy Name=\"h" + std::to_string(i) + "\"><Translation>1 x 3 1</Translation></MeshHierarchy>";
    }
    const size_t open = sample.find("<ModelHierarchy");
    const size_t end = sample.find('>', open);
    return sample.substr(0, end + 1) + children + sample.substr(end + 1);
}

} // namespace

TEST(MmhReadAhead, GivesTheFilesLogAndDiagnosticsOfReadingFirst)
{
    // Blocks of a few bytes tell the walk about the document a child at a time; one large block
    // tells it everything at the end.
    const ReadAheadSettings ahead[] = {{0, 16}, {0, 61}, {0, 4096}, {0, 1u << 20}};
    for (const char* sample : {"crate_physics.mmh.xml", "joints.mmh.xml", "cloth_banner.mmh.xml", "sparks.mmh.xml"}) {
        const std::string xml = WithReportedChildren(Sample(sample), 40);
        for (uint32_t platform : {GFF::kPlatformPC, GFF::kPlatformX360}) {
            SCOPED_TRACE(std::string(sample) + (platform == GFF::kPlatformPC ? " pc" : " x360"));
            const Outcome first = Convert(xml, kReadFirst, platform);
            ASSERT_TRUE(first.processed);
            ASSERT_EQ(first.phy.substr(0, 4), "GFF ");
            // The reports this test counts on: the unknown elements with their input lines.
            EXPECT_GE(first.diagnostics.size(), 80u);
            const std::string before = xml.substr(0, xml.find("<NoSuchThing0/>"));
            const size_t line = 1 + std::count(before.begin(), before.end(), '\n');
            EXPECT_EQ(first.diagnostics[0], std::to_string(line) + ":0: warning: Unknown node name [NoSuchThing0]");
            for (const ReadAheadSettings& settings : ahead) {
                SCOPED_TRACE("block " + std::to_string(settings.blockSize));
                ExpectSame(first, Convert(xml, settings, platform));
            }
        }
    }
}

TEST(MmhReadAhead, DocumentThatFailsAfterTheWalkWentAheadReportsOnlyTheFailure)
{
    // The walk has gone over the first children (and would report them) when the read finds the
    // fault: nothing of the walk reaches the log, nothing is written.
    const std::string good = WithReportedChildren(Sample("crate_physics.mmh.xml"), 40);
    const size_t cut = good.find("<NoSuchThing30/>");
    ASSERT_NE(cut, std::string::npos);
    const std::string damaged[] = {
        good.substr(0, cut),                                   // ends early
        good.substr(0, cut) + "</Mismatched>" + good.substr(cut), // a mismatched end tag
        good + "<AfterTheEnd/>",                               // junk after the document element
    };
    for (const std::string& xml : damaged) {
        const Outcome first = Convert(xml, kReadFirst);
        EXPECT_FALSE(first.processed);
        EXPECT_EQ(first.mmh, "<missing>");
        // By hand: the tokenizer's error, the parse warning and the processor's error, nothing
        // of the walk.
        ASSERT_EQ(first.log.size(), 3u) << ::testing::PrintToString(first.log);
        EXPECT_NE(first.log[1].find("WARNING: Failed to parse XML MMH file"), std::string::npos);
        EXPECT_NE(first.log[2].find("ERROR: Couldn't load file ["), std::string::npos);
        for (const ReadAheadSettings& settings : {ReadAheadSettings{0, 16}, ReadAheadSettings{0, 100}}) {
            SCOPED_TRACE("block " + std::to_string(settings.blockSize));
            ExpectSame(first, Convert(xml, settings));
        }
    }
}
