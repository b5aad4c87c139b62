// The animation tree conversion (".anb"), through the built binary: the flattened node list
// with first-child, child-count and parent indices, the attributes, and bad input.
#include "AniTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using AniTest::Conversion;
using AniTest::GffView;

namespace {

// One decoded "node" struct of an ANBT file, with its fields in the order they appear in the file:
// name and animation strings, flags, weight, then first-child index, child count and parent index.
// The equality check compares the floats exactly, so expected weights must be exact binary values
// such as 0.5.
struct Node {
    std::string name, animation;
    uint32_t flags;
    float weight;
    uint32_t first, count;
    int32_t parent;
    bool operator==(const Node& o) const
    {
        return name == o.name && animation == o.animation && flags == o.flags && weight == o.weight && first == o.first &&
               count == o.count && parent == o.parent;
    }
};
// Lets gtest print each Node when an EXPECT_EQ on two node vectors fails, so a mismatch shows
// every field.
std::ostream& operator<<(std::ostream& os, const Node& n)
{
    return os << "{" << n.name << ", " << n.animation << ", flags " << n.flags << ", w " << n.weight << ", first "
              << n.first << ", count " << n.count << ", parent " << n.parent << "}";
}

// Wraps node markup in the file element, named "T", and its AnimationTree element, so each case
// writes only the nodes. The name "T" is what TreeShapes reads back as the string at offset 0.
std::string Tree(const std::string& nodes)
{
    return "<?xml version=\"1.0\"?>\n<ModelAnimationTree Name=\"T\">\n<AnimationTree>\n" + nodes +
           "\n</AnimationTree>\n</ModelAnimationTree>\n";
}

// The node list of an "ANBT" file (top-level "tree": 4022 at 0, 4021 at 4; "node" of 28 bytes).
std::vector<Node> Nodes(const GffView& g)
{
    std::vector<Node> v;
    // The list reference sits at offset 4 of the top "tree" struct, and each node takes 28 bytes.
    // Node i therefore starts at ListFirst(4) + 28*i; for example, node 2 starts 56 bytes past the
    // first. The offsets inside a node are the ones the field table check in TreeShapes confirms.
    for (uint32_t i = 0; i < g.ListCount(4); ++i) {
        const uint32_t at = g.ListFirst(4) + 28 * i;
        v.push_back({g.StringAt(at), g.StringAt(at + 4), g.U32(at + 8), g.F32(at + 12), g.U32(at + 16), g.U32(at + 20),
                     g.I32(at + 24)});
    }
    return v;
}

} // namespace

TEST(Anb, TreeShapes)
{
    struct Case {
        const char* name;
        std::string nodes;
        std::vector<Node> expected;
    };
    // The list is written children before parents, with the last child first. For "root with X
    // then Y", Y is at 0 and X at 1, both with parent 2. R is at 2 with first 0, count 2 and
    // parent -1. For "grandchild", Z is at 0 with parent X at 2, and Y is at 1. X has first 0 and
    // count 1, and R at 3 has first 1 and count 2. Every node without children reports first 0 and
    // count 0.
    const Case cases[] = {
        {"one node", "<AnimationNode Name=\"R\" Animation=\"idle\" StartWeight=\"0.5\" NoLoop=\"True\"/>",
         {{"R", "idle", 1, 0.5f, 0, 0, -1}}},
        {"root with X then Y",
         "<AnimationNode Name=\"R\"><AnimationNode Name=\"X\"/><AnimationNode Name=\"Y\"/></AnimationNode>",
         {{"Y", "", 0, 0, 0, 0, 2}, {"X", "", 0, 0, 0, 0, 2}, {"R", "", 0, 0, 0, 2, -1}}},
        {"grandchild",
         "<AnimationNode Name=\"R\"><AnimationNode Name=\"X\"><AnimationNode Name=\"Z\"/></AnimationNode>"
         "<AnimationNode Name=\"Y\"/></AnimationNode>",
         {{"Z", "", 0, 0, 0, 0, 2}, {"Y", "", 0, 0, 0, 0, 3}, {"X", "", 0, 0, 0, 1, 3}, {"R", "", 0, 0, 1, 2, -1}}},
    };
    for (const Case& c : cases) {
        Conversion conv("t.anb", Tree(c.nodes));
        EXPECT_EQ(conv.result.exitCode, 0) << c.name << conv.result.err;
        GffView g(conv.Output("t.anb"));
        ASSERT_TRUE(g.Valid()) << c.name;
        EXPECT_EQ(g.Code(12), "ANBT");
        EXPECT_EQ(g.Code(16), "V1.0");
        EXPECT_EQ(g.StructCode(0), "tree");
        EXPECT_EQ(g.StructCode(1), "node");
        EXPECT_EQ(g.StructSize(0), 8u);
        EXPECT_EQ(g.StructSize(1), 28u);
        // The whole type word of list field 4021 is compared as stored; it is not taken apart into
        // pieces.
        EXPECT_EQ(g.FieldType(0, 4021), 0xC0000001u);
        EXPECT_EQ(g.FieldType(0, 4022), 14u); // String
        // "node": {label, type word (String 14, FLOAT32 8, UINT32 4, INT32 5), offset}.
        const uint32_t nodeFields[][3] = {{4024, 14, 0},  {4025, 14, 4}, {4027, 4, 8}, {4026, 8, 12},
                                          {4028, 4, 16},  {4029, 4, 20}, {4030, 5, 24}};
        for (const auto& f : nodeFields) {
            EXPECT_EQ(g.FieldType(1, f[0]), f[1]) << f[0];
            EXPECT_EQ(g.FieldOffset(1, f[0]), f[2]) << f[0];
        }
        // String 0 is the tree's name field 4022, which sits at offset 0 of the top struct.
        EXPECT_EQ(g.StringAt(0), "T");
        EXPECT_EQ(Nodes(g), c.expected) << c.name;
    }
}

TEST(Anb, NoLoopOnlyForAnUpperCaseT)
{
    struct Case {
        const char* value;
        uint32_t flags;
    };
    // The flag is set only when the value starts with an upper-case T: "True", "T" and "Truthy"
    // give 1. Lower case, other words, digits and an empty value all give 0.
    const Case cases[] = {{"True", 1}, {"T", 1}, {"Truthy", 1}, {"true", 0}, {"yes", 0}, {"1", 0}, {"", 0}};
    for (const Case& c : cases) {
        Conversion conv("n.anb", Tree(std::string("<AnimationNode NoLoop=\"") + c.value + "\"/>"));
        GffView g(conv.Output("n.anb"));
        ASSERT_TRUE(g.Valid()) << c.value;
        // The flags word is at offset 8 of the first node, which is the only node here.
        EXPECT_EQ(g.U32(g.ListFirst(4) + 8), c.flags) << c.value;
    }
}

TEST(Anb, BigEndianAndUtf16)
{
    const std::string nodes = "<AnimationNode Name=\"R\" StartWeight=\"2\"><AnimationNode Name=\"C\"/></AnimationNode>";
    Conversion pc("b.anb", Tree(nodes));
    Conversion x360("b.anb", Tree(nodes), "x360");
    Conversion ps3("b.anb", Tree(nodes), "ps3");
    GffView a(pc.Output("b.anb")), b(x360.Output("b.anb")), c(ps3.Output("b.anb"));
    ASSERT_TRUE(a.Valid() && b.Valid() && c.Valid());
    // The console files decode to the same nodes as the PC file. Only the byte order and the
    // platform code at offset 8 differ, so the first 8 header bytes and the total size match.
    EXPECT_EQ(Nodes(b), Nodes(a));
    EXPECT_EQ(Nodes(c), Nodes(a));
    EXPECT_EQ(b.Bytes().substr(0, 8), a.Bytes().substr(0, 8));
    EXPECT_EQ(b.Code(8), "X360");
    EXPECT_EQ(b.Bytes().size(), a.Bytes().size());

    std::string doc = Tree(nodes);
    Conversion utf16("b.anb", AniTest::Utf16Document(doc));
    EXPECT_EQ(utf16.result.exitCode, 0) << utf16.result.err;
    // A UTF-16 copy of the same document must give a PC file that is identical byte for byte.
    EXPECT_EQ(utf16.Output("b.anb"), pc.Output("b.anb"));
}

TEST(Anb, StructureErrorsRejectTheFile)
{
    struct Case {
        const char* name;
        std::string xml;
        std::string log;
    };
    const Case cases[] = {
        {"no root node", Tree(""), "ModelAnimationTreeBuilder(174): ERROR: Unexpected error parsing anb file. (0 root nodes"},
        {"two root nodes", Tree("<AnimationNode/><AnimationNode/>"),
         "ModelAnimationTreeBuilder(174): ERROR: Unexpected error parsing anb file. (2 root nodes"},
        {"unknown element", Tree("<AnimationNode><Blend/></AnimationNode>"),
         "ModelAnimationTreeBuilder(98): ERROR: Unrecognized tag [Blend] at line 4"},
        {"tree without file element", "<AnimationTree><AnimationNode/></AnimationTree>",
         "ModelAnimationTreeBuilder(82): ERROR: Element out of place [AnimationTree] at line 1"},
        {"node outside the tree", "<ModelAnimationTree><AnimationNode/></ModelAnimationTree>",
         "ModelAnimationTreeBuilder(87): ERROR: Element out of place [AnimationNode]"},
        {"nested file element", "<ModelAnimationTree><ModelAnimationTree/></ModelAnimationTree>",
         "ModelAnimationTreeBuilder(77): ERROR: Element out of place [ModelAnimationTree]"},
        {"second tree", "<ModelAnimationTree><AnimationTree><AnimationNode/></AnimationTree><AnimationTree/></ModelAnimationTree>",
         "ModelAnimationTreeBuilder(82): ERROR: Element out of place [AnimationTree]"},
        {"malformed", "<ModelAnimationTree>", "XMLParser"},
        {"empty", "", "XMLParser"},
    };
    // Each bad document must give exit code 1, its own builder log line and the processor's
    // failure line. No output file may remain.
    for (const Case& c : cases) {
        Conversion conv("bad.anb", c.xml);
        EXPECT_EQ(conv.result.exitCode, 1) << c.name;
        EXPECT_NE(conv.result.err.find(c.log), std::string::npos) << c.name << "\n" << conv.result.err;
        EXPECT_NE(conv.result.err.find("ProcessorAnb(99): ERROR: Failed to parse and build events bad.anb\n"),
                  std::string::npos) << c.name;
        EXPECT_FALSE(conv.HasOutput("bad.anb")) << c.name;
    }
}

TEST(Anb, WithoutTreeElementTheListIsEmpty)
{
    Conversion conv("e.anb", "<ModelAnimationTree Name=\"only\"/>");
    EXPECT_EQ(conv.result.exitCode, 0) << conv.result.err;
    GffView g(conv.Output("e.anb"));
    ASSERT_TRUE(g.Valid());
    // Without an AnimationTree element no list is written, so the list reference at offset 4 holds
    // 0xFFFFFFFF. The tree's name is still stored.
    EXPECT_EQ(g.U32(4), 0xFFFFFFFFu);
    EXPECT_EQ(g.StringAt(0), "only");
}

TEST(Anb, MissingInput)
{
    TestSupport::TempDir dir;
    // An input that exists but cannot be opened as a file: a folder of that name.
    ASSERT_TRUE(TestSupport::MakeDirs(dir / "no.anb"));
    const TestSupport::ProcessResult r = TestSupport::RunAssetProc({"-outdir", "out", "no.anb"}, dir.Path(),
                                                                   {"ASSETPROC_LOG=stderr"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("ProcessorAnb(63): WARNING: Failed to open file [no.anb]"), std::string::npos) << r.err;

    // The second run reads its input without trouble, but the plain file "blocked" stands where
    // the output folder would go. Opening the output fails in the builder and the run exits with
    // 1.
    ASSERT_TRUE(TestSupport::WriteFile(dir / "a.anb", "<ModelAnimationTree/>"));
    ASSERT_TRUE(TestSupport::WriteFile(dir / "blocked", "a file where the output folder should be"));
    const TestSupport::ProcessResult w =
        TestSupport::RunAssetProc({"-outdir", "blocked", "a.anb"}, dir.Path(), {"ASSETPROC_LOG=stderr"});
    EXPECT_EQ(w.exitCode, 1);
    EXPECT_NE(w.err.find("ModelAnimationTreeBuilder(350): WARNING: Failed to open file [blocked/a.anb]"), std::string::npos)
        << w.err;
}
