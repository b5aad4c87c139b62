// The animation event conversion (".evt"), through the built binary: golden bytes for both
// byte orders, the event rules, and bad input.
#include "AniTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using AniTest::Conversion;
using AniTest::GffView;
using AniTest::Hex;

namespace {

// Builds a byte string from integer values, each meant to be 0..255, so golden files can be
// written out byte by byte.
std::string Bytes(std::initializer_list<int> list)
{
    std::string s;
    for (int b : list) s.push_back(static_cast<char>(b));
    return s;
}

// Header and tables of every "EVT " file (124 bytes up to the data block); `big` for X360.
std::string EvtTables(bool big)
{
    // Encodes one 32-bit word in the file's byte order: most significant byte first when `big`,
    // least significant first otherwise.
    auto u32 = [big](uint32_t v) {
        return big ? Bytes({int(v >> 24), int((v >> 16) & 255), int((v >> 8) & 255), int(v & 255)})
                   : Bytes({int(v & 255), int((v >> 8) & 255), int((v >> 16) & 255), int(v >> 24)});
    };
    // These 20 bytes of codes, plus the struct count and data offset below, make a 28-byte header,
    // so the struct table starts at 28, where GffView looks for it.
    std::string s = std::string("GFF V4.0") + (big ? "X360" : "PC  ") + "EVT V1.0";
    s += u32(2) + u32(120);
    // Each struct entry is 16 bytes: code, field count, field table offset, struct size. "evtl"
    // has one field, whose table is at 60. "evt " has four fields at 72 and a 20-byte element. The
    // offsets add up as 28 + 32 = 60, 60 + 12 = 72 and 72 + 4 * 12 = 120, which is the data
    // offset.
    s += "evtl" + u32(1) + u32(60) + u32(4);
    s += "evt " + u32(4) + u32(72) + u32(20);
    // Each field entry is label, type and offset. The single top-level field sits at data offset
    // 0; the element fields sit at 0, 8, 12 and 16, the layout Events reads back.
    s += u32(4020) + u32(0xC0000001u) + u32(0);
    s += u32(4016) + u32(9) + u32(0);
    s += u32(4017) + u32(4) + u32(8);
    s += u32(4018) + u32(4) + u32(12);
    s += u32(4019) + u32(14) + u32(16);
    return s;
}

// The one-event document used by the golden test; the truncated-input case of bad input cuts it to
// 30 bytes.
const char* kOneEvent = "<Events><Event Time=\"0.5\" ID=\"3\" Target=\"1\" String=\"x\"/></Events>";

// The event list of an "EVT " file: (time, id, target, string), with the list's element offsets.
struct Event {
    double time;
    uint32_t id, target;
    std::string text;
    // Times are compared exactly; every time used in the cases is exactly representable, such as
    // 0.25, 0.5 and -15.
    bool operator==(const Event& o) const { return time == o.time && id == o.id && target == o.target && text == o.text; }
};
std::ostream& operator<<(std::ostream& os, const Event& e)
{
    return os << "(" << e.time << ", " << e.id << ", " << e.target << ", \"" << e.text << "\")";
}

// Reads the list whose offset is stored at data offset 0 and steps 20 bytes per element, matching
// the struct size in the tables. An empty list, stored as offset 0xFFFFFFFF, gives no events.
std::vector<Event> Events(const GffView& g)
{
    std::vector<Event> v;
    const uint32_t count = g.ListCount(0);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t at = g.ListFirst(0) + 20 * i;
        v.push_back({g.F64(at), g.U32(at + 8), g.U32(at + 12), g.StringAt(at + 16)});
    }
    return v;
}

// Converts for PC and returns the events. A conversion that leaves no valid GFF returns an empty
// list, so the caller's comparison shows it as a mismatch.
std::vector<Event> Convert(const std::string& xml)
{
    Conversion c("e.evt", xml);
    EXPECT_EQ(c.result.exitCode, 0) << xml << "\n" << c.result.err;
    GffView g(c.Output("e.evt"));
    if (!g.Valid()) return {};
    return Events(g);
}

} // namespace

TEST(Evt, GoldenEmptyListBothByteOrders)
{
    // Both byte orders share one set of tables; only "x360" is taken as big-endian here.
    for (const char* platform : {"pc", "x360"}) {
        const bool big = std::string(platform) == "x360";
        Conversion c("empty.evt", "<?xml version=\"1.0\"?>\n<Events/>\n", platform);
        EXPECT_EQ(c.result.exitCode, 0) << c.result.err;
        EXPECT_EQ(c.result.out, "Processing [empty.evt]\nSuccessfully processed 1 files\n");
        // An empty list is stored as the offset 0xFFFFFFFF in the top struct's single word, giving
        // 120 + 4 = 124 bytes.
        const std::string expected = EvtTables(big) + Bytes({0xFF, 0xFF, 0xFF, 0xFF});
        const std::string got = c.Output("empty.evt");
        EXPECT_EQ(got.size(), 124u);
        EXPECT_EQ(Hex(got), Hex(expected)) << platform;
    }
}

TEST(Evt, GoldenOneEventWithUnalignedElement)
{
    // Data offset 0 points at the list at 4, and its only element starts at data offset 8. The
    // element's string follows at 28 = 8 + 20, stored as a count that includes the terminator (2)
    // and then UTF-16 units.
    const std::string pcData = Bytes({
        0x04, 0, 0, 0,                          // 120: list at data offset 4
        0x01, 0, 0, 0,                          // 124: count 1
        0, 0, 0, 0, 0, 0, 0xE0, 0x3F,           // 128: Time 0.5
        0x03, 0, 0, 0, 0x01, 0, 0, 0,           // 136: ID 3, Target 1
        0x1C, 0, 0, 0,                          // 144: String at data offset 28
        0x02, 0, 0, 0, 0x78, 0, 0, 0,           // 148: count 2, "x", 0
    });
    // The same block with each value reversed on its own width: 4 bytes for offsets and integers,
    // 8 for the double, 2 for each UTF-16 unit.
    const std::string bigData = Bytes({
        0, 0, 0, 0x04, 0, 0, 0, 0x01,
        0x3F, 0xE0, 0, 0, 0, 0, 0, 0,
        0, 0, 0, 0x03, 0, 0, 0, 0x01,
        0, 0, 0, 0x1C, 0, 0, 0, 0x02, 0, 0x78, 0, 0,
    });
    for (const char* platform : {"pc", "x360"}) {
        const bool big = std::string(platform) == "x360";
        Conversion c("one.evt", kOneEvent, platform);
        EXPECT_EQ(c.result.exitCode, 0) << c.result.err;
        const std::string got = c.Output("one.evt");
        // 120 bytes of tables plus 36 bytes of data.
        EXPECT_EQ(got.size(), 156u);
        EXPECT_EQ(Hex(got), Hex(EvtTables(big) + (big ? bigData : pcData))) << platform;
    }
}

TEST(Evt, EventRules)
{
    struct Case {
        const char* name;
        std::string xml;
        std::vector<Event> events;
    };
    // As these cases show, each run of numbers in [Data] fills records from record 0 in triples of
    // Time, ID and Target, up to Count records. Fields a run does not reach keep their values, and
    // [Event] elements after [Data] are appended.
    const Case cases[] = {
        {"ID 13 dropped from Event only",
         "<Events Count=\"1\"><Event Time=\"1\" ID=\"13\"/><Data>0.25 13 5</Data>"
         "<Event Time=\"2\" ID=\"14\" Target=\"7\"/></Events>",
         {{0.25, 13, 5, ""}, {2, 14, 7, ""}}},
        {"data groups", "<Events Count=\"2\"><Data>0.5 1 2 1.0 3 4</Data></Events>", {{0.5, 1, 2, ""}, {1.0, 3, 4, ""}}},
        {"data keeps strings and a second run refills from record 0",
         "<Events Count=\"1\"><Event Time=\"9\" ID=\"1\" String=\"s\"/><Data>\n 1 2 3\n 4 5 6 </Data></Events>",
         {{4, 5, 6, "s"}}},
        {"events after data are appended",
         "<Events Count=\"1\"><Data>1 2 3</Data><Event Time=\"-1.5e1\" ID=\"0x10\" Target=\"-1\"/></Events>",
         {{1, 2, 3, ""}, {-15, 0, 0xFFFFFFFFu, ""}}}, // ID is decimal: "0x10" reads as 0
        {"shared and empty strings",
         "<Events><Event String=\"same\"/><Event String=\"same\"/><Event/></Events>",
         {{0, 0, 0, "same"}, {0, 0, 0, "same"}, {0, 0, 0, ""}}},
        {"data without numbers changes nothing", "<Events><Event ID=\"2\"/><Data> \n </Data></Events>", {{0, 2, 0, ""}}},
    };
    // Each case converts through the binary and compares the whole event list, order included.
    for (const Case& c : cases) EXPECT_EQ(Convert(c.xml), c.events) << c.name;
}

TEST(Evt, EqualStringsAreStoredOnce)
{
    Conversion c("s.evt", "<Events><Event String=\"abc\"/><Event ID=\"1\" String=\"abc\"/></Events>");
    GffView g(c.Output("s.evt"));
    ASSERT_TRUE(g.Valid());
    const uint32_t first = g.ListFirst(0);
    // Element 0's string word is at first + 16 and element 1's at first + 20 + 16; equal words
    // mean both elements point at one stored string.
    EXPECT_EQ(g.U32(first + 16), g.U32(first + 20 + 16));
}

TEST(Evt, Utf16TwinConvertsToTheSameBytes)
{
    const std::string doc =
        "<?xml version=\"1.0\"?>\n<Events Count=\"1\"><Event Time=\"0.5\" String=\"x\"/><Data>2 3 4</Data></Events>";
    Conversion utf8("a.evt", doc);
    Conversion utf16("a.evt", AniTest::Utf16Document(doc));
    EXPECT_EQ(utf16.result.exitCode, 0) << utf16.result.err;
    // The UTF-16 input, with its encoding named in the declaration, must give exactly the bytes of
    // the UTF-8 conversion.
    EXPECT_EQ(utf16.Output("a.evt"), utf8.Output("a.evt"));
}

TEST(Evt, BadInputIsRejectedWithoutOutput)
{
    struct Case {
        const char* name;
        std::string xml;
        std::string log; // a line the log must hold
    };
    // A Count far beyond the three numbers of [Data] must be refused like the small counts below,
    // with both figures in the message.
    const std::string hugeCount = "<Events Count=\"2000000000\"><Data>1 2 3</Data></Events>";
    const Case cases[] = {
        {"empty file", "", "XMLParser"},
        {"malformed", "<Events><Event></Events>", "Failed to parse XML file: mismatched tag  Line Number: 1"},
        {"truncated", std::string(kOneEvent).substr(0, 30), "Failed to parse XML file: unclosed token  Line Number: 1"},
        {"unknown element", "<Events>\n<Evnt/></Events>", "ProcessorEvt(162): ERROR: Unrecognized tag [Evnt] at line 2"},
        {"unknown root", "<Event/>", "ProcessorEvt(152): ERROR: Element out of place [Event] at line 1"},
        {"event inside event", "<Events><Event><Event/></Event></Events>", "ProcessorEvt(152): ERROR: Element out of place [Event]"},
        {"data inside event", "<Events><Event><Data/></Event></Events>", "ProcessorEvt(157): ERROR: Element out of place [Data]"},
        {"second events", "<Events><Events/></Events>", "ProcessorEvt(147): ERROR: Element out of place [Events]"},
        {"count far above the data", hugeCount, "Count 2000000000 of [Events] does not fit the 3 numbers of [Data]"},
        {"count above the data", "<Events Count=\"2\"><Data>1 2 3 4 5</Data></Events>", "Count 2 of [Events] does not fit the 5 numbers"},
        {"negative count", "<Events Count=\"-1\"><Data>1 2 3</Data></Events>", "Count -1 of [Events] does not fit"},
        {"missing count", "<Events><Data>1 2 3</Data></Events>", "Count 0 of [Events] does not fit"},
    };
    // Every bad input must exit with 1, print only its Processing line, log both its own message
    // and the general failure lines, and leave no output file.
    for (const Case& c : cases) {
        Conversion conv("bad.evt", c.xml);
        EXPECT_EQ(conv.result.exitCode, 1) << c.name;
        EXPECT_EQ(conv.result.out, "Processing [bad.evt]\n") << c.name;
        EXPECT_NE(conv.result.err.find(c.log), std::string::npos) << c.name << "\n" << conv.result.err;
        EXPECT_NE(conv.result.err.find("ProcessorEvt(100): ERROR: Failed to parse and build events bad.evt\n"),
                  std::string::npos) << c.name << "\n" << conv.result.err;
        EXPECT_NE(conv.result.err.find("Failed to process file [bad.evt]\n"), std::string::npos) << c.name;
        EXPECT_FALSE(conv.HasOutput("bad.evt")) << c.name;
    }
}

TEST(Evt, OddDataTextIsReadWithoutInventingValues)
{
    // Junk between runs is skipped; a run that stops early leaves the fields it did not reach.
    EXPECT_EQ(Convert("<Events Count=\"1\"><Data>1 2 3 junk - . 7 8</Data></Events>"),
              (std::vector<Event>{{7, 8, 3, ""}}));
    // Comma-separated numbers: every run reads one Time and stops at the comma; the last run
    // reads Time 6 and ID 7, and Target keeps its 0. (Each reading looks at the number's own
    // characters only, so a long run costs no more than its length.)
    std::string commas;
    // 20000 copies of "5," make a 40000-character run before " 6 7".
    for (int i = 0; i < 20000; ++i) commas += "5,";
    EXPECT_EQ(Convert("<Events Count=\"1\"><Data>" + commas + " 6 7</Data></Events>"),
              (std::vector<Event>{{6, 7, 0, ""}}));
    // A huge attribute is just a long string.
    const std::string longText(1 << 20, 'q');
    // A 1 MiB attribute must come back whole through the string table.
    const std::vector<Event> events = Convert("<Events><Event String=\"" + longText + "\"/></Events>");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].text, longText);
}

TEST(Evt, MissingInputAndUnwritableOutput)
{
    // A folder with the input's name exists but cannot be opened as a file, which the processor
    // reports as a failure to open.
    TestSupport::TempDir dir;
    // An input that exists but cannot be opened as a file: a folder of that name.
    ASSERT_TRUE(TestSupport::MakeDirs(dir / "missing.evt"));
    TestSupport::ProcessResult r = TestSupport::RunAssetProc({"-outdir", "out", "missing.evt"}, dir.Path(),
                                                             {"ASSETPROC_LOG=stderr"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("ProcessorEvt(64): WARNING: Failed to open file [missing.evt]"), std::string::npos) << r.err;

    ASSERT_TRUE(TestSupport::WriteFile(dir / "a.evt", "<Events/>"));
    ASSERT_TRUE(TestSupport::WriteFile(dir / "blocked", "a file where the output folder should be"));
    // The output folder cannot be created because a plain file already has its name, so opening
    // the output path fails.
    r = TestSupport::RunAssetProc({"-outdir", "blocked", "a.evt"}, dir.Path(), {"ASSETPROC_LOG=stderr"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("ProcessorEvt(423): WARNING: Failed to open file [blocked/a.evt]"), std::string::npos) << r.err;
}

// A pass over [Data] that meets a word that is not a number before its events are full says so
// once, naming the word and the line of [Data]; the events keep what the design reads.
TEST(Evt, DataThatStopsAtAWordIsReported)
{
    struct Case {
        const char* data;
        const char* word; // "" for no warning
        std::vector<Event> events;
    } cases[] = {
        {"1 2 3 x 4 5 6", "x", {{4, 5, 6, ""}, {0, 0, 0, ""}}},
        // ID 2 stops before ".5"; the next pass starts there: Time 0.5, ID 3, Target 4; then 5, 6.
        {"1 2.5 3 4 5 6", "2.5", {{0.5, 3, 4, ""}, {5, 6, 0, ""}}},
        {"1 2 3 4 5 6", "", {{1, 2, 3, ""}, {4, 5, 6, ""}}},
        {"1 2 3 4 5 6 \n ", "", {{1, 2, 3, ""}, {4, 5, 6, ""}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.data);
        const std::string xml = "<Events Count=\"2\">\n<Data>" + std::string(c.data) + "</Data></Events>";
        Conversion conversion("e.evt", xml);
        EXPECT_EQ(conversion.result.exitCode, 0) << conversion.result.err;
        const std::string warning = "e.evt:2:";
        const size_t at = conversion.result.err.find("warning: [Data] stops at the token");
        if (*c.word) {
            EXPECT_NE(conversion.result.err.find("[Data] stops at the token \"" + std::string(c.word) + "\""), std::string::npos)
                << conversion.result.err;
            EXPECT_NE(conversion.result.err.find(warning), std::string::npos) << conversion.result.err;
            // Searching again past the first warning checks that the warning appears only once.
            EXPECT_EQ(conversion.result.err.find("warning: [Data] stops at", at + 1), std::string::npos) << "warned once";
        } else {
            EXPECT_EQ(at, std::string::npos) << conversion.result.err;
        }
        // With or without a warning, each field holds what the reading of [Data] left in it, as
        // listed in the table.
        EXPECT_EQ(Events(GffView(conversion.Output("e.evt"))), c.events);
    }
}
