// The animation conversion (".ani.xml" to ".ani" and ".gad"), through the built binary: the
// name check, the whole-object split, the short name, Override, key text, messages.
#include "AniTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

using AniTest::Conversion;
using AniTest::GffView;

namespace {

std::string Node(const std::string& name, const std::string& keys, const std::string& extra = "")
{
    return "<AnimationNode ExportName=\"" + name + "\" SourceType=\"KeyFrame\" Target=\"Quaternion\" Elements=\"4\"" +
           extra + "><KeyFrame>" + keys + "</KeyFrame></AnimationNode>";
}

std::string Animation(const std::string& attributes, const std::string& body)
{
    return "<?xml version=\"1.0\"?>\n<Animation " + attributes + ">" + body + "</Animation>\n";
}

// A "node" struct of either file: its fields found through the file's own field table.
struct NodeView {
    std::string name;
    uint32_t target;
    uint8_t source;
    uint32_t elements;
    std::vector<float> values;
};

std::vector<NodeView> Nodes(const GffView& g, uint32_t listField)
{
    std::vector<NodeView> v;
    const uint32_t size = g.StructSize(1);
    for (uint32_t i = 0; i < g.ListCount(listField); ++i) {
        const uint32_t at = g.ListFirst(listField) + size * i;
        v.push_back({g.StringAt(at + g.FieldOffset(1, 4000)), g.U32(at + g.FieldOffset(1, 4001)),
                     g.U8(at + g.FieldOffset(1, 4002)), g.U32(at + g.FieldOffset(1, 4003)),
                     g.FloatList(at + g.FieldOffset(1, 4004))});
    }
    return v;
}

std::vector<std::string> Names(const std::vector<NodeView>& nodes)
{
    std::vector<std::string> names;
    for (const NodeView& n : nodes) names.push_back(n.name);
    return names;
}

} // namespace

TEST(Ani, WholeObjectSplitAndFields)
{
    Conversion c("walk.ani.xml",
                 Animation("Name=\"WALK.ANI\" Length=\"1.5\" Override=\"True\" Priority=\"0x10\" Additive=\"True\"",
                           "<Meta/><CombatRange Value=\"2.5\"/>" + Node("a", "1 2 3 4") + Node("GOB_GobRotation", "0 0 0 1") +
                               Node("b", "5") + Node("c", "")));
    ASSERT_EQ(c.result.exitCode, 0) << c.result.err;
    EXPECT_EQ(c.result.out, "Processing [walk.ani.xml]\nStatus: Processing [walk.ani.xml]\nStatus: Writing [out/walk.ani]\n"
                            "Status: Writing [out/walk.gad]\nSuccessfully processed 1 files\n");
    EXPECT_EQ(c.result.err, "");

    GffView ani(c.Output("walk.ani"));
    ASSERT_TRUE(ani.Valid());
    EXPECT_EQ(ani.Code(12), "ANI ");
    EXPECT_EQ(ani.Code(16), "V0.1");
    EXPECT_EQ(ani.StructCode(0), "anim");
    EXPECT_EQ(ani.StructCode(1), "node");
    EXPECT_EQ(ani.StringAt(ani.FieldOffset(0, 4006)), "WALK.ANI");
    EXPECT_EQ(ani.U8(ani.FieldOffset(0, 4011)), 1);
    EXPECT_EQ(ani.U8(ani.FieldOffset(0, 4012)), 1);
    EXPECT_EQ(ani.U32(ani.FieldOffset(0, 4013)), 16u);
    EXPECT_EQ(ani.F32(ani.FieldOffset(0, 4009)), 1.5f);
    const std::vector<NodeView> aniNodes = Nodes(ani, ani.FieldOffset(0, 4005));
    EXPECT_EQ(Names(aniNodes), (std::vector<std::string>{"a", "b", "c"}));
    ASSERT_EQ(aniNodes.size(), 3u);
    EXPECT_EQ(aniNodes[0].target, 1u);
    EXPECT_EQ(aniNodes[0].source, 1);
    EXPECT_EQ(aniNodes[0].elements, 4u);
    EXPECT_EQ(aniNodes[0].values, (std::vector<float>{1, 2, 3, 4}));
    EXPECT_EQ(aniNodes[2].values, (std::vector<float>{})); // stored as "no list"

    GffView gad(c.Output("walk.gad"));
    ASSERT_TRUE(gad.Valid());
    EXPECT_EQ(gad.Code(12), "GAD ");
    EXPECT_EQ(gad.StructCode(0), "gad ");
    EXPECT_EQ(gad.StringAt(gad.FieldOffset(0, 4007)), "ANI"); // between the first and second "."
    EXPECT_EQ(gad.U8(gad.FieldOffset(0, 4008)), 1);
    EXPECT_EQ(gad.F32(gad.FieldOffset(0, 4009)), 1.5f);
    EXPECT_EQ(gad.F32(gad.FieldOffset(0, 4010)), 2.5f);
    const std::vector<NodeView> gadNodes = Nodes(gad, gad.FieldOffset(0, 4005));
    EXPECT_EQ(Names(gadNodes), (std::vector<std::string>{"GOB_GobRotation"}));
    ASSERT_EQ(gadNodes.size(), 1u);
    EXPECT_EQ(gadNodes[0].values, (std::vector<float>{0, 0, 0, 1}));
}

TEST(Ani, TranslationBeforeRotationAndNoWholeObject)
{
    Conversion both("set.walk.ani.xml", Animation("Name=\"set.walk.ani\" Length=\"1\"",
                                                  Node("GOB_GobRotation", "1") + Node("GOB_GobTranslation", "2")));
    ASSERT_EQ(both.result.exitCode, 0) << both.result.err;
    GffView gad(both.Output("set.walk.gad"));
    ASSERT_TRUE(gad.Valid());
    EXPECT_EQ(gad.StringAt(gad.FieldOffset(0, 4007)), "walk");
    EXPECT_EQ(Names(Nodes(gad, gad.FieldOffset(0, 4005))),
              (std::vector<std::string>{"GOB_GobTranslation", "GOB_GobRotation"}));
    GffView ani(both.Output("set.walk.ani"));
    EXPECT_EQ(ani.U32(ani.FieldOffset(0, 4005)), 0xFFFFFFFFu); // no other nodes

    Conversion none("plain.ani.xml", Animation("Name=\"plain.ani\" Length=\"1\"", Node("a", "1")));
    GffView gad2(none.Output("plain.gad"));
    ASSERT_TRUE(gad2.Valid());
    EXPECT_EQ(gad2.U8(gad2.FieldOffset(0, 4008)), 0);
    EXPECT_EQ(gad2.U32(gad2.FieldOffset(0, 4005)), 0xFFFFFFFFu);
    EXPECT_EQ(gad2.StringAt(gad2.FieldOffset(0, 4007)), "ani");
}

TEST(Ani, OverrideOnlyForTrueAndPriorityOnlyThen)
{
    struct Case {
        const char* attributes;
        uint8_t override_, additive;
        uint32_t priority;
    };
    const Case cases[] = {
        {"Override=\"True\" Priority=\"7\"", 1, 0, 7},
        {"Override=\"true\" Priority=\"7\" Additive=\"true\"", 0, 0, 0},
        {"Priority=\"7\" Additive=\"True\"", 0, 1, 0},
        {"Override=\"True\"", 1, 0, 0},
    };
    for (const Case& c : cases) {
        Conversion conv("o.ani.xml", Animation(std::string("Name=\"o.ani\" Length=\"1\" ") + c.attributes, ""));
        GffView ani(conv.Output("o.ani"));
        ASSERT_TRUE(ani.Valid()) << c.attributes;
        EXPECT_EQ(ani.U8(ani.FieldOffset(0, 4012)), c.override_) << c.attributes;
        EXPECT_EQ(ani.U8(ani.FieldOffset(0, 4011)), c.additive) << c.attributes;
        EXPECT_EQ(ani.U32(ani.FieldOffset(0, 4013)), c.priority) << c.attributes;
    }
}

TEST(Ani, KeyText)
{
    struct Case {
        std::string keys;
        std::vector<float> values;
    };
    const Case cases[] = {
        {"0 1.5 -2e-1", {0.0f, 1.5f, -0.2f}},
        {"\n  1 2\n  3\t4  \n", {1, 2, 3, 4}},
        {"1,2,3", {1, 0, 0}},          // a separator other than white space reads as 0
        {"1 x2 3", {1, 0, 3}},         // "x2": read from the blank before it
        {"+5 .5 -.5e1 1e", {5, 0.5f, -5, 1}},
        {"1-2 3", {1, 3}},             // "1-2" is one number, read as 1
        {"1&#32;2", {1, 2}},           // a character reference splits the piece
        {std::string(125, '0') + "12345", {12}}, // only 127 characters of a last number are read
        {"1,\n2", {1, 0}},            // one text: the line end does not restart the reading
    };
    for (const Case& c : cases) {
        Conversion conv("k.ani.xml", Animation("Name=\"k.ani\" Length=\"1\"", Node("n", c.keys)));
        GffView ani(conv.Output("k.ani"));
        ASSERT_TRUE(ani.Valid()) << c.keys;
        const std::vector<NodeView> nodes = Nodes(ani, ani.FieldOffset(0, 4005));
        ASSERT_EQ(nodes.size(), 1u);
        EXPECT_EQ(nodes[0].values, c.values) << c.keys;
    }
}

TEST(Ani, LongKeyLinesReadTheSameInEveryEncoding)
{
    // One line of 3000 values: the tokenizer hands a UTF-8 document's text over in pieces of
    // 1024 characters (a UTF-16 one in one piece); no number may be cut in two.
    std::string keys;
    std::vector<float> expected;
    for (int i = 0; i < 3000; ++i) {
        char number[32];
        std::snprintf(number, sizeof number, "%s%.6f", i ? " " : "", -12.5 + i * 0.0137);
        keys += number;
        expected.push_back(static_cast<float>(std::strtod(number, nullptr)));
    }
    std::string doc = Animation("Name=\"l.ani\" Length=\"1\"", Node("n", keys));
    Conversion utf8("l.ani.xml", doc);
    Conversion utf16("l.ani.xml", AniTest::Utf16Document(doc));
    GffView ani(utf8.Output("l.ani"));
    ASSERT_TRUE(ani.Valid()) << utf8.result.err;
    EXPECT_EQ(Nodes(ani, ani.FieldOffset(0, 4005))[0].values, expected);
    EXPECT_EQ(utf16.Output("l.ani"), utf8.Output("l.ani"));
}

// The key reading rule applied to one whole text, written plainly: characters '0'-'9', '-',
// '+', '.', 'e', 'E' make up a number; when one ends, the value is strtod of the text from the
// character that ended the previous number; a number at the very end is read from at most 127
// characters.
std::vector<float> ReferenceKeys(const std::string& text)
{
    auto isNumberChar = [](char c) { return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E'; };
    std::vector<float> values;
    size_t from = 0;
    bool inNumber = false;
    for (size_t i = 0; i < text.size(); ++i) {
        if (isNumberChar(text[i])) {
            inNumber = true;
        } else if (inNumber) {
            values.push_back(static_cast<float>(std::strtod(text.c_str() + from, nullptr)));
            from = i;
            inNumber = false;
        }
    }
    if (inNumber) values.push_back(static_cast<float>(std::strtod(text.substr(from, 127).c_str(), nullptr)));
    return values;
}

TEST(Ani, KeyTextIsOneTextWhateverThePieces)
{
    // Seeded texts of long lines mixing plain numbers, separators, letters and long runs: the
    // UTF-8 document (handed over in pieces of 1024 characters and at every line end) and its
    // UTF-16 twin (in pieces at line ends only) must both read as the whole text does.
    std::mt19937 rng(4321);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    const char* shapes[] = {"-12.345678", "0.5", "7", "1e5", "-.25E-2", "3.", "+4", "1-2", "..", "-", "0x1A", "inf", "nan",
                            "1,2", "x", "  ", "\n", "\t", "12345678901234567890123", "1e999", "e", "a1"};
    for (int round = 0; round < 8; ++round) {
        std::string keys;
        while (keys.size() < 6000) {
            const int k = pick(4) == 0 ? pick(22) : pick(3);
            keys += shapes[k];
            keys += pick(6) == 0 ? "\n" : (pick(8) == 0 ? "" : " ");
        }
        if (round % 2) keys.insert(0, std::string(130, ' ')); // a last number far from its start
        const std::vector<float> expected = ReferenceKeys(keys);
        std::string doc = Animation("Name=\"p.ani\" Length=\"1\"", Node("n", keys));
        Conversion utf8("p.ani.xml", doc);
        Conversion utf16("p.ani.xml", AniTest::Utf16Document(doc));
        GffView ani(utf8.Output("p.ani"));
        ASSERT_TRUE(ani.Valid()) << utf8.result.err;
        const std::vector<float> got = Nodes(ani, ani.FieldOffset(0, 4005))[0].values;
        ASSERT_EQ(got.size(), expected.size()) << round;
        for (size_t i = 0; i < got.size(); ++i)
            ASSERT_EQ(std::memcmp(&got[i], &expected[i], 4), 0) << round << " value " << i << ": " << got[i] << " vs " << expected[i];
        EXPECT_EQ(utf16.Output("p.ani"), utf8.Output("p.ani")) << round;
    }
}

TEST(Ani, KeyTextReadsEveryTokenAsStrtodDoes)
{
    // Seeded tokens of every shape the number characters allow: signs, leading zeros, long
    // mantissas, exponents out of range, lone signs and dots. Separated by blanks and line
    // ends, each must read as (float)strtod of the token alone.
    std::mt19937 rng(20261212);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    std::string keys;
    std::vector<float> expected;
    for (int i = 0; i < 4000; ++i) {
        std::string t;
        const int sign = pick(4);
        if (sign == 1) t += '-';
        if (sign == 2 && pick(4) == 0) t += '+';
        for (int d = pick(pick(3) == 0 ? 25 : 6); d > 0; --d) t += static_cast<char>('0' + pick(10));
        if (pick(3) != 0) t += '.';
        for (int d = pick(pick(3) == 0 ? 25 : 8); d > 0; --d) t += static_cast<char>('0' + pick(10));
        if (pick(4) == 0) {
            t += pick(2) ? 'e' : 'E';
            if (pick(2)) t += pick(2) ? '-' : '+';
            for (int d = pick(4); d > 0; --d) t += static_cast<char>('0' + pick(10));
        }
        if (t.empty()) t.push_back('0');
        keys += t;
        keys += pick(5) == 0 ? "\n" : " ";
        expected.push_back(static_cast<float>(std::strtod(t.c_str(), nullptr)));
    }
    Conversion conv("r.ani.xml", Animation("Name=\"r.ani\" Length=\"1\"", Node("n", keys)));
    GffView ani(conv.Output("r.ani"));
    ASSERT_TRUE(ani.Valid());
    const std::vector<NodeView> nodes = Nodes(ani, ani.FieldOffset(0, 4005));
    ASSERT_EQ(nodes.size(), 1u);
    ASSERT_EQ(nodes[0].values.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        ASSERT_EQ(std::memcmp(&nodes[0].values[i], &expected[i], 4), 0) << i << ": " << expected[i] << " got " << nodes[0].values[i];
}

TEST(Ani, AttributeMessagesAndDefaults)
{
    Conversion c("m.ani.xml",
                 Animation("Name=\"m.ani\"", "<CombatRange/><Extra/><AnimationNode SourceType=\"Curve\" Target=\"vector\"/>"
                                             "<AnimationNode/><KeyFrame>1</KeyFrame>"));
    EXPECT_EQ(c.result.exitCode, 0) << c.result.err;
    EXPECT_EQ(c.result.out, "Processing [m.ani.xml]\nStatus: Processing [m.ani.xml]\nStatus: Writing [out/m.ani]\n"
                            "Status: Writing [out/m.gad]\nSuccessfully processed 1 files\n");
    // Each warning on standard error with the line and column of the tag being read (counted by
    // hand in the document above: line 2 holds every element).
    EXPECT_EQ(TestSupport::DiagnosticLines(c.result.err, "m.ani.xml"),
              "m.ani.xml:2:1: warning: Attribute [Length] missing from tag [Animation]\n"
              "m.ani.xml:2:25: warning: Attribute [Value] missing in tag [CombatRange]\n"
              "m.ani.xml:2:39: warning: Unexpected tag in animation file: [Extra]\n"
              "m.ani.xml:2:47: warning: Attribute [ExportName] missing from tag [AnimationNode]\n"
              "m.ani.xml:2:47: warning: Animations do not support sources other than [KeyFrame] found [Curve]\n"
              "m.ani.xml:2:47: warning: Attribute [Elements] missing from tag [AnimationNode]\n"
              "m.ani.xml:2:98: warning: Attribute [ExportName] missing from tag [AnimationNode]\n"
              "m.ani.xml:2:98: warning: Attribute [SourceType] missing from tag [AnimationNode]\n"
              "m.ani.xml:2:98: warning: Attribute [Target] missing from tag [AnimationNode]\n"
              "m.ani.xml:2:98: warning: Attribute [Elements] missing from tag [AnimationNode]\n");
    GffView ani(c.Output("m.ani"));
    ASSERT_TRUE(ani.Valid());
    const std::vector<NodeView> nodes = Nodes(ani, ani.FieldOffset(0, 4005));
    ASSERT_EQ(nodes.size(), 2u);
    EXPECT_EQ(nodes[0].source, 0xFF);
    EXPECT_EQ(nodes[0].target, 0u); // "vector" is not "Vector"
    EXPECT_EQ(nodes[0].elements, 1u);
    EXPECT_EQ(nodes[1].source, 0xFF); // not set: the field keeps the writer's 0xFF
    EXPECT_EQ(nodes[1].values, (std::vector<float>{1})); // KeyFrame after the node still belongs to it

    // "Elements" is a base-0 integer stored as it is; no count ever sizes anything.
    Conversion counts("e.ani.xml", Animation("Name=\"e.ani\" Length=\"1\"",
                                             "<AnimationNode ExportName=\"a\" Elements=\"-1\"/>"
                                             "<AnimationNode ExportName=\"b\" Elements=\"0x7FFFFFFF\"/>"));
    GffView e(counts.Output("e.ani"));
    ASSERT_TRUE(e.Valid()) << counts.result.err;
    const std::vector<NodeView> counted = Nodes(e, e.FieldOffset(0, 4005));
    ASSERT_EQ(counted.size(), 2u);
    EXPECT_EQ(counted[0].elements, 0xFFFFFFFFu);
    EXPECT_EQ(counted[1].elements, 0x7FFFFFFFu);

    Conversion outside("k.ani.xml", Animation("Name=\"k.ani\" Length=\"1\"", "<KeyFrame>1 2</KeyFrame>"));
    EXPECT_EQ(outside.result.exitCode, 0);
    EXPECT_NE(outside.result.err.find("k.ani.xml:2:46: warning: Found [KeyFrame] tag outside of [AnimationNode] tag\n"),
              std::string::npos) << outside.result.err;
}

TEST(Ani, NameCheckAndFailures)
{
    Conversion wrong("walk.ani.xml", Animation("Name=\"run.ani\" Length=\"1\"", ""));
    EXPECT_EQ(wrong.result.exitCode, 1);
    EXPECT_EQ(wrong.result.err, "Failed: The name of the animation [run.ani] is not the same as the file name "
                                "[walk.ani]\nFailed to process file [walk.ani.xml]\n");
    EXPECT_FALSE(wrong.HasOutput("walk.ani"));
    EXPECT_FALSE(wrong.HasOutput("walk.gad"));

    struct Case {
        const char* name;
        std::string content;
    };
    const Case bad[] = {
        {"empty", ""},
        {"malformed", "<Animation Name=\"b.ani\"><AnimationNode></Animation>"},
        {"truncated", Animation("Name=\"b.ani\" Length=\"1\"", Node("n", "1 2 3")).substr(0, 60)},
        {"not xml", "\x01\x02\x03"},
    };
    for (const Case& c : bad) {
        Conversion conv("b.ani.xml", c.content);
        EXPECT_EQ(conv.result.exitCode, 1) << c.name;
        EXPECT_EQ(conv.result.out.rfind("Processing [b.ani.xml]\nStatus: Processing [b.ani.xml]", 0), 0u) << c.name;
        EXPECT_EQ(conv.result.out.find("Status: Writing"), std::string::npos) << c.name;
        EXPECT_NE(conv.result.err.find("Failed to parse XML animation file [b.ani.xml]\nFailed to process file [b.ani.xml]\n"),
                  std::string::npos) << c.name << conv.result.err;
        EXPECT_NE(conv.result.err.find("SimpleXMLBuilder("), std::string::npos) << c.name; // the log says why
        EXPECT_FALSE(conv.HasOutput("b.ani")) << c.name;
    }

    TestSupport::TempDir dir;
    // An input that exists but cannot be read as a file (a folder of that name).
    ASSERT_TRUE(TestSupport::MakeDirs(dir / "none.ani.xml"));
    const TestSupport::ProcessResult r = TestSupport::RunAssetProc({"none.ani.xml"}, dir.Path(), {"ASSETPROC_LOG="});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "none.ani.xml: error: Not a regular file (a folder, FIFO, device or system file): \"none.ani.xml\" "
                     "is not read\nFailed to open file [none.ani.xml]\nFailed to process file [none.ani.xml]\n");

    // Outputs that cannot be opened: both are tried, each failure reported.
    ASSERT_TRUE(TestSupport::WriteFile(dir / "w.ani.xml", Animation("Name=\"w.ani\" Length=\"1\"", "")));
    ASSERT_TRUE(TestSupport::WriteFile(dir / "blocked", "a file where the output folder should be"));
    const TestSupport::ProcessResult w = TestSupport::RunAssetProc({"-outdir", "blocked", "w.ani.xml"}, dir.Path());
    EXPECT_EQ(w.exitCode, 1);
    EXPECT_EQ(w.out, "Processing [w.ani.xml]\nStatus: Processing [w.ani.xml]\nStatus: Writing [blocked/w.ani]\n"
                     "Status: Writing [blocked/w.gad]\n");
    // The system's error comes with its text (17 is EEXIST: a file stands where the folder would be).
    const std::string blocked = "w.ani.xml: warning: Unable to create directory \"blocked\".  Error code = 17 (File exists)\n";
    EXPECT_EQ(w.err, blocked + "Failed to open file [blocked/w.ani]\nFailed to output animation GFF [blocked/w.ani]\n" +
                     blocked + "Failed to open file [blocked/w.gad]\nFailed to output Gad GFF [blocked/w.gad]\n"
                     "Failed to process file [w.ani.xml]\n");
}

TEST(Ani, Utf16TwinAndBigEndian)
{
    const std::string body = Node("GOB_GobTranslation", "1 2 3") + Node("a", "0.25 -4");
    std::string doc = Animation("Name=\"u.ani\" Length=\"3\"", body);
    Conversion utf8("u.ani.xml", doc);
    Conversion utf16("u.ani.xml", AniTest::Utf16Document(doc));
    EXPECT_EQ(utf16.result.exitCode, 0) << utf16.result.err;
    EXPECT_EQ(utf16.Output("u.ani"), utf8.Output("u.ani"));
    EXPECT_EQ(utf16.Output("u.gad"), utf8.Output("u.gad"));

    Conversion ps3("u.ani.xml", Animation("Name=\"u.ani\" Length=\"3\"", body), "ps3");
    GffView a(utf8.Output("u.ani")), b(ps3.Output("u.ani"));
    ASSERT_TRUE(b.Valid());
    EXPECT_EQ(b.Code(8), "PS3 ");
    EXPECT_EQ(Nodes(b, b.FieldOffset(0, 4005))[0].values, (std::vector<float>{0.25f, -4}));
    EXPECT_EQ(b.F32(b.FieldOffset(0, 4009)), 3.0f);
}
