// gffdump through the built tool: the JSON of a complete file, both byte orders alike,
// references with cycles, options, and files it must refuse.
#include "GFFRoundTripFiles.h"
#include "GFFTestSupport.h"
#include "gff/GFFWriter.h"
#include "TestSupport.h"
#include "GffTree.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <vector>

using namespace GFFTest;
using GFF::FourCC;
using TestSupport::ProcessResult;
using TestSupport::RunProgram;
using TestSupport::TempDir;
namespace FT = GFF::FieldType;

namespace {

// Builds a file with type "TEST" and version "V1.0" from a build callback and returns its bytes as
// a string for WriteFile. It overloads GFFTest::Generate, which takes a ready writer instead.
std::string Generate(const std::function<void(GFFWriter&)>& build, uint32_t platform)
{
    // Collects every log line written while the file is built; none of them is checked.
    LogLines quiet;
    GFFWriter w(FourCC("TEST"), FourCC("V1.0"));
    build(w);
    const GFFWriter::Output out = w.GenerateOutput(platform);
    return std::string(reinterpret_cast<const char*>(out.data), out.size);
}

// The arguments follow the program path, and folder becomes the working directory, so plain file
// names resolve inside the temporary directory.
ProcessResult Dump(const std::vector<std::string>& args, const std::string& folder)
{
    std::vector<std::string> argv{GFFDUMP_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunProgram(argv, folder);
}

// The next search starts after the inserted text, so a replacement that contains from, such as "a"
// to "aa", is not matched again and the loop ends.
std::string Replace(std::string text, const std::string& from, const std::string& to)
{
    for (std::string::size_type at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

} // namespace

// This is an event file with no events. The dump's size of 124 and dataOffset of 120 leave four
// data bytes: the 4-byte evtl struct, whose list field holds no list and prints null.
TEST(GffDump, EmptyEventFile)
{
    TempDir dir;
    // The X360 platform gives the big-endian file that the expected header reports.
    const std::string evt = Generate(
        [](GFFWriter& w) { DefineEventFile(w); },
        GFF::kPlatformX360);
    ASSERT_TRUE(TestSupport::WriteFile(dir / "e.evt", evt));
    const ProcessResult r = Dump({"e.evt"}, dir.Path());
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, R"J({
  "file": "e.evt",
  "size": 124,
  "byteOrder": "big-endian",
  "header": {"magic": "GFF ", "version": "V4.0", "platform": "X360", "fileType": "TEST", "fileVersion": "V1.0", "structCount": 2, "dataOffset": 120},
  "structs": [
    {"index": 0, "code": "evtl", "size": 4, "fields": [
      {"label": 4020, "type": "list of struct 1 (evt )", "typeWord": "0xC0000001", "offset": 0}]},
    {"index": 1, "code": "evt ", "size": 20, "fields": [
      {"label": 4016, "type": "FLOAT64", "typeWord": "0x00000009", "offset": 0},
      {"label": 4017, "type": "UINT32", "typeWord": "0x00000004", "offset": 8},
      {"label": 4018, "type": "UINT32", "typeWord": "0x00000004", "offset": 12},
      {"label": 4019, "type": "String", "typeWord": "0x0000000E", "offset": 16}]}
  ],
  "data": {"struct": "evtl", "fields": {
    "4020": {"type": "list of struct 1 (evt )", "value": null}
  }}
}
)J");
    // --no-data drops the "data" part while the struct tables still print.
    const ProcessResult tables = Dump({"--no-data", "e.evt"}, dir.Path());
    EXPECT_EQ(tables.out.find("\"data\""), std::string::npos);
    EXPECT_NE(tables.out.find("\"structs\""), std::string::npos);
}

// For every round-trip file, the PC and PS3 dumps must match text for text once the file name,
// byte order and platform are exchanged, and the PC JSON must parse.
TEST(GffDump, BothByteOrdersPrintTheSameValidJson)
{
    TempDir dir;
    for (const RoundTripFile& f : RoundTripFiles()) {
        ASSERT_TRUE(TestSupport::WriteFile(dir / "pc.gff", Generate(f.build, GFF::kPlatformPC)));
        ASSERT_TRUE(TestSupport::WriteFile(dir / "ps3.gff", Generate(f.build, GFF::kPlatformPS3)));
        const ProcessResult pc = Dump({"--offsets", "pc.gff"}, dir.Path());
        const ProcessResult ps3 = Dump({"--offsets", "ps3.gff"}, dir.Path());
        ASSERT_EQ(pc.exitCode, 0) << f.name << pc.err;
        ASSERT_EQ(ps3.exitCode, 0) << f.name << ps3.err;
        // Quoting each replaced text limits the exchange to those exact JSON values. The platform
        // codes are four characters, padded with spaces.
        std::string expected = Replace(pc.out, "\"pc.gff\"", "\"ps3.gff\"");
        expected = Replace(expected, "\"little-endian\"", "\"big-endian\"");
        expected = Replace(expected, "\"platform\": \"PC  \"", "\"platform\": \"PS3 \"");
        EXPECT_EQ(ps3.out, expected) << f.name;
        ASSERT_TRUE(TestSupport::WriteFile(dir / "out.json", pc.out));
        // python3's json module loads the file, and exit code 0 means the JSON is well formed.
        const ProcessResult parsed =
            RunProgram({"/usr/bin/env", "python3", "-c", "import json,sys; json.load(open(sys.argv[1]))", "out.json"}, dir.Path());
        EXPECT_EQ(parsed.exitCode, 0) << f.name << parsed.err;
    }
}

TEST(GffDump, ValuesReferencesAndCycles)
{
    TempDir dir;
    const std::vector<RoundTripFile>& files = RoundTripFiles();
    // The value file is written big-endian for X360, and the list and reference files for PC.
    ASSERT_TRUE(TestSupport::WriteFile(dir / "values.gff", Generate(files[1].build, GFF::kPlatformX360)));
    ASSERT_TRUE(TestSupport::WriteFile(dir / "lists.gff", Generate(files[2].build, GFF::kPlatformPC)));
    ASSERT_TRUE(TestSupport::WriteFile(dir / "refs.gff", Generate(files[3].build, GFF::kPlatformPC)));
    const ProcessResult r = Dump({"values.gff", "lists.gff", "refs.gff"}, dir.Path());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Each text must appear somewhere in the combined output. In the reference file, a is at
    // offset 28 and b at 48. a's field 2 shows b in full, and b's field 2 points back to a and is
    // cut as a cycle, as is a's generic reference to itself. A later generic reference to b is cut
    // as shown above. Field 5, never set, prints null.
    const char* expected[] = {
        // values
        R"J("1000": {"type": "UINT8", "value": 165})J",
        R"J("1001": {"type": "INT8", "value": -3})J",
        R"J("1006": {"type": "UINT64", "value": 72623859790382856})J",
        R"J("1007": {"type": "INT64", "value": -9})J",
        R"J("1009": {"type": "FLOAT64", "value": 2.25})J",
        R"J("1010": {"type": "Vector3f", "value": [1, 2, 3]})J",
        R"J("1013": {"type": "Quaternionf", "value": [0, 0, 0, 1]})J",
        R"J("1014": {"type": "String", "value": "name"})J",
        R"J("1017": {"type": "IdString", "value": {"id": 77, "string": "name"}})J",
        // lists
        R"J("1": {"type": "list of UINT8", "value": "0102030405"})J",
        R"J("2": {"type": "list of UINT16", "value": [258, 772, 1286]})J",
        R"J("4": {"type": "list of Vector3f", "value": [[1, 2, 3], [4, 5, 6]]})J",
        R"J("6": {"type": "list of FLOAT32", "value": null})J",
        // references: a -> b -> a is cut as a cycle; a later reference to b as shown above
        R"J("2": {"type": "reference to struct 1 (node)", "value": {"offset": 48, "value": {"struct": "node", "fields": {)J",
        R"J("2": {"type": "reference to struct 1 (node)", "value": {"offset": 28, "cut": "cycle"}})J",
        R"J("3": {"type": "generic reference", "value": {"type": "struct 1 (node)", "target": {"offset": 28, "cut": "cycle"}}})J",
        R"J("4": {"type": "reference to String", "value": "node a"})J",
        R"J({"type": "String", "target": "via generic"})J",
        R"J({"type": "struct 1 (node)", "target": {"offset": 48, "cut": "shown above"}})J",
        R"J("5": {"type": "generic reference", "value": null})J",
    };
    for (const char* e : expected) EXPECT_NE(r.out.find(e), std::string::npos) << e;
    // Prints the whole output only when a check has failed, to show what the dump wrote instead.
    if (::testing::Test::HasFailure()) std::cout << r.out;
}

TEST(GffDump, RefusesWhatItCannotRead)
{
    TempDir dir;
    const std::string good = Generate(RoundTripFiles()[2].build, GFF::kPlatformPC);
    std::string damaged = good;
    // In this little-endian file, byte 20 is the low byte of the struct count. The file has two
    // structs, and 0x7F turns the count into 127, as the expected message shows.
    damaged[20] = 0x7F; // struct count
    ASSERT_TRUE(TestSupport::WriteFile(dir / "good.gff", good));
    ASSERT_TRUE(TestSupport::WriteFile(dir / "damaged.gff", damaged));
    ASSERT_TRUE(TestSupport::WriteFile(dir / "text.txt", "hello"));
    // Bad files do not stop the run. Each gets one stderr line in argument order, the run ends
    // with exit code 1, and stdout starts with the good file's JSON, so the bad files print
    // nothing there.
    ProcessResult r = Dump({"damaged.gff", "text.txt", "missing.gff", "good.gff"}, dir.Path());
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "gffdump: damaged.gff: damaged GFF file: struct count beyond the file (127)\n"
                     "gffdump: text.txt: not a GFF V4.0 file\n"
                     "gffdump: missing.gff: cannot open\n");
    EXPECT_EQ(r.out.find("{\n  \"file\": \"good.gff\""), 0u); // the good file is still printed

    // An unknown option gives exit code 2 and no output on stdout.
    r = Dump({"--bogus", "good.gff"}, dir.Path());
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.out, "");
    // With no file names at all, the exit code is also 2 and the usage line goes to stderr.
    r = Dump({}, dir.Path());
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.err, "usage: gffdump [--no-data] [--offsets] FILE...\n");
}

// The file holds 100000 nested one-element struct lists. The dump must cut the nesting with an
// error entry in its JSON and still exit 0.
TEST(GffDump, DeepFilesAreCutNotCrashed)
{
    TempDir dir;
    const std::string deep = Generate(
        [](GFFWriter& w) {
            GFF::StructDefinition link;
            // link is struct 1, and its field names a list of struct 1, so each element can hold a
            // list of its own type. No type code is set.
            link.AddField(1, GFF::StructListType(1));
            w.AddStructWithLayout(link);
            GFF::StructDefinition top;
            top.AddField(1, GFF::StructListType(1));
            w.SetTopLevelStruct(top);
            GFFWriter::StructHandle holder = w.GetTopLevelStruct();
            for (int i = 0; i < 100000; ++i) {
                const uint32_t list = w.CreateStructList(1, 1);
                holder.SetReference(holder.FindField(1), list);
                // holder moves to the new list's only element, so the next pass hangs the next
                // list one level deeper.
                holder = w.GetStructList(list)[0];
            }
        },
        GFF::kPlatformPC);
    ASSERT_TRUE(TestSupport::WriteFile(dir / "deep.gff", deep));
    const ProcessResult r = Dump({"deep.gff"}, dir.Path());
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("{\"error\": \"nested too deeply, cut\""), std::string::npos);
}

// Floats print as the shortest text that reads back to the same value of their own type: a
// float32 0.0436 is "0.0436" (not its nine-digit form 0.0436000004), a float64 0.1 is "0.1";
// both byte orders print the same text. Expected texts are written by hand.
TEST(GffDump, FloatsAsTheirShortestText)
{
    struct Case {
        float f32;
        double f64;
        const char* text32;
        const char* text64;
    };
    // Each case pairs a float and a double with their shortest texts. 1.0f/3.0f needs eight
    // digits, "0.33333334", while its double needs sixteen. -0.0f keeps its sign as "-0". 16777216
    // (2^24) prints in full, while 1e21 takes an exponent.
    const Case cases[] = {
        {0.0436f, 0.0436, "0.0436", "0.0436"},
        {1.0f / 3.0f, 1.0 / 3.0, "0.33333334", "0.3333333333333333"},
        {0.1f, 0.1, "0.1", "0.1"},
        {-2.5f, -2.5, "-2.5", "-2.5"},
        {16777216.0f, 1e21, "16777216", "1e+21"},
        {1e-7f, 5e-324, "1e-07", "5e-324"},
        {3.4028235e38f, 1.7976931348623157e308, "3.4028235e+38", "1.7976931348623157e+308"},
        {-0.0f, 0.0, "-0", "0"},
    };
    TempDir dir;
    // PC and X360 store the values in opposite byte orders, and both must print the same text.
    for (const uint32_t platform : {GFF::kPlatformPC, GFF::kPlatformX360}) {
        for (const Case& c : cases) {
            const std::string file = Generate(
                [&](GFFWriter& w) {
                    GFF::StructDefinition top;
                    top.typeCode = FourCC("flts");
                    top.AddField(1, FT::FLOAT32);
                    top.AddField(2, FT::FLOAT64);
                    top.AddField(3, FT::Vector3f);
                    w.SetTopLevelStruct(top);
                    GFFWriter::StructHandle h = w.GetTopLevelStruct();
                    h.Set(h.FindField(1), c.f32);
                    h.Set(h.FindField(2), c.f64);
                    // x and z carry the case's float with 1.5 between them, so the Vector3f check
                    // covers float text inside an array.
                    h.Set(h.FindField(3), GFF::Vector3f{c.f32, 1.5f, c.f32, 0});
                },
                platform);
            ASSERT_TRUE(TestSupport::WriteFile(dir / "f.gff", file));
            const ProcessResult r = Dump({"f.gff"}, dir.Path());
            ASSERT_EQ(r.exitCode, 0) << r.err;
            const std::string t32 = c.text32, t64 = c.text64;
            // The closing "}" after the value stops a longer text that merely begins with the
            // expected one from matching.
            EXPECT_NE(r.out.find(R"J("1": {"type": "FLOAT32", "value": )J" + t32 + "}"), std::string::npos) << t32 << "\n" << r.out;
            EXPECT_NE(r.out.find(R"J("2": {"type": "FLOAT64", "value": )J" + t64 + "}"), std::string::npos) << t64 << "\n" << r.out;
            EXPECT_NE(r.out.find(R"J("3": {"type": "Vector3f", "value": [)J" + t32 + ", 1.5, " + t32 + "]}"), std::string::npos)
                << t32 << "\n" << r.out;
        }
    }
}

// Lists shared by many fields: forty levels of one struct whose two lists both name the next
// level's list would unfold into 2^40 structs. gffdump's JSON stops at its output limit and the
// glTF export refuses the file at once; both say why.
TEST(GffDump, DataSharedManyTimesOverIsRefused)
{
    TempDir dir;
    const std::string file = Generate(
        [](GFFWriter& w) {
            GFF::StructDefinition node;
            node.typeCode = FourCC("node");
            node.AddField(1, GFF::StructListType(1));
            node.AddField(2, GFF::StructListType(1));
            // Both node fields above name struct 1 by number, so node must be the first struct
            // added.
            ASSERT_EQ(w.AddStructWithLayout(node), 1u);
            GFF::StructDefinition top;
            top.typeCode = FourCC("top ");
            top.AddField(1, GFF::StructListType(1));
            w.SetTopLevelStruct(top);
            // kNone leaves the deepest level's lists unset. Each later level points both fields at
            // the list made just before it, so the number of paths doubles with every level.
            uint32_t next = GFF::kNone;
            for (int level = 0; level < 40; ++level) {
                const uint32_t list = w.CreateStructList(1, 1);
                GFFWriter::StructHandle h = w.GetStructList(list)[0];
                h.SetReference(h.FindField(1), next);
                h.SetReference(h.FindField(2), next);
                next = list;
            }
            GFFWriter::StructHandle t = w.GetTopLevelStruct();
            // The top-level struct holds only the last list made, the head of all forty levels.
            t.SetReference(t.FindField(1), next);
        },
        GFF::kPlatformPC);
    ASSERT_TRUE(TestSupport::WriteFile(dir / "shared.gff", file));
    ProcessResult r = Dump({"shared.gff"}, dir.Path());
    // The plain dump reaches its output limit, exits 1 and names "output too large".
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("output too large"), std::string::npos) << r.err;
    // With --gltf, reading must refuse the file: exit code 1 and no glb left behind.
    r = Dump({"--gltf", "shared.glb", "shared.gff"}, dir.Path());
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("shared.gff: too large to read (data shared many times over)"), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(dir / "shared.glb"));
}

// A large file prints with little more memory than the file itself (its JSON is written as it is
// made), and running out of memory is a message and exit code 1, never an abort.
TEST(GffDump, LargeFilesStreamAndMemoryRunsOutCleanly)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "an address-space limit leaves no room for AddressSanitizer's shadow memory";
#endif
    TempDir dir;
    // A list of a million small structs: 8 bytes each in the file, some sixty of JSON.
    constexpr uint32_t kCount = 1u << 20;
    const std::string file = Generate(
        [](GFFWriter& w) {
            GFF::StructDefinition item;
            item.typeCode = FourCC("item");
            item.AddField(1, FT::UINT32);
            item.AddField(2, FT::UINT32);
            ASSERT_EQ(w.AddStructWithLayout(item), 1u);
            GFF::StructDefinition top;
            top.typeCode = FourCC("top ");
            top.AddField(1, GFF::StructListType(1));
            w.SetTopLevelStruct(top);
            const uint32_t list = w.CreateStructList(1, kCount);
            GFFWriter::StructListHandle items = w.GetStructList(list);
            for (uint32_t i = 0; i < kCount; ++i) {
                GFFWriter::StructHandle h = items[i];
                // Field 1 counts up from 0 and field 2 down from kCount, so the last struct holds
                // 1048575 and 1, which the tail check looks for.
                h.Set(h.FindField(1), i);
                h.Set(h.FindField(2), kCount - i);
            }
            GFFWriter::StructHandle t = w.GetTopLevelStruct();
            t.SetReference(t.FindField(1), list);
        },
        GFF::kPlatformPC);
    ASSERT_TRUE(TestSupport::WriteFile(dir / "big.gff", file));
    // 150 MB of address space: reading and checking the 8 MB file fits (about 40 MB); its 150 MB
    // of JSON held in memory would not.
    ProcessResult r = RunProgram({"/bin/sh", "-c", std::string("ulimit -v 153600; exec ") + GFFDUMP_BINARY + " big.gff > big.json"},
                                 dir.Path());
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // 40 bytes per struct, about 42 MB in all, is a floor under the JSON size.
    EXPECT_GT(std::filesystem::file_size(dir / "big.json"), 40u * kCount);
    std::ifstream json(dir / "big.json", std::ios::binary);
    // Only the last 200 bytes are read, where the final struct and the document's closing lie.
    json.seekg(-200, std::ios::end);
    std::string tail(200, '\0');
    json.read(tail.data(), 200);
    // The last struct holds kCount - 1 and 1, and the document closes.
    EXPECT_NE(tail.find(std::to_string(kCount - 1)), std::string::npos) << tail;
    EXPECT_EQ(tail.substr(tail.size() - 2), "}\n") << tail;

    // 24 MB: the file, its checks and the printer's marks do not fit (a console file's copy is
    // not needed for a PC file any more, so 48 MB would).
    r = RunProgram({"/bin/sh", "-c", std::string("ulimit -v 24576; exec ") + GFFDUMP_BINARY + " big.gff > small.json"},
                   dir.Path());
    // Running out of memory must end with exit code 1 and the message on stderr.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("gffdump: big.gff: out of memory"), std::string::npos) << r.err;
}

// CodePointAt joins a high surrogate with a following low one into a single code point. Any
// surrogate not in such a pair comes back as its own unit value.
TEST(GffTree, CodePointAtJoinsOnlyWholePairs)
{
    struct Case {
        const char* what;
        std::vector<uint16_t> units;
        std::vector<uint32_t> codePoints; // one per call, the index stepping on after each
    };
    // Worked pair: (0xD83D − 0xD800) × 0x400 + (0xDE00 − 0xDC00) + 0x10000 = 0xF400 + 0x200 +
    // 0x10000 = 0x1F600. A joined pair gives one entry, so the expected list is one shorter than
    // the units for each pair.
    const Case cases[] = {
        {"plane 0", {0x41, 0xE9, 0xFFFF}, {0x41, 0xE9, 0xFFFF}},
        {"U+1F600 between letters", {0x61, 0xD83D, 0xDE00, 0x62}, {0x61, 0x1F600, 0x62}},
        {"U+10000 and U+10FFFF", {0xD800, 0xDC00, 0xDBFF, 0xDFFF}, {0x10000, 0x10FFFF}},
        {"high surrogate last", {0x78, 0xD83D}, {0x78, 0xD83D}},
        {"low before high", {0xDE00, 0xD83D}, {0xDE00, 0xD83D}},
        {"high before a letter", {0xD83D, 0x61}, {0xD83D, 0x61}},
    };
    for (const Case& c : cases) {
        // Read from an odd address: the units need not be aligned.
        std::vector<uint8_t> bytes(1 + 2 * c.units.size());
        std::memcpy(bytes.data() + 1, c.units.data(), 2 * c.units.size());
        const uint32_t count = static_cast<uint32_t>(c.units.size());
        std::vector<uint32_t> read;
        // Passing bytes.data() + 1 reads every unit from an odd address. count bounds the reads,
        // so a high surrogate in the last unit stays unjoined, as the "high surrogate last" case
        // expects.
        for (uint32_t i = 0; i < count; ++i) read.push_back(GffTree::CodePointAt(bytes.data() + 1, count, i));
        EXPECT_EQ(read, c.codePoints) << c.what;
    }
}
