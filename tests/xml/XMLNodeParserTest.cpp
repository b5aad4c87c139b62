// The node-builder family: child creation from the innermost builder down, acceptance,
// orphans, unknown elements, the alive flag and the default text buffer.
#include "xml/XMLNodeParser.h"

#include "XmlTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace XMLParser3000;
using XmlTest::Narrow;

namespace {

std::vector<std::string>* g_trace = nullptr;
std::vector<XMLNodeBuilder*>* g_created = nullptr; // every builder a TraceBuilder made

// Knows the children named in `knows`; accepts finished children when `accepts`.
class TraceBuilder : public XMLNodeBuilder {
public:
    TraceBuilder(std::string name, std::vector<std::string> knows, bool accepts)
        : m_name(std::move(name)), m_knows(std::move(knows)), m_accepts(accepts)
    {
    }
    ~TraceBuilder() override { g_trace->push_back("delete " + m_name); }
    XMLNodeBuilder* CreateChild(const char16_t* name, const AttributeMap& attributes) override
    {
        const std::string n = Narrow(name);
        for (const std::string& k : m_knows) {
            if (k == n) {
                auto* child = new TraceBuilder(n, {}, false);
                g_created->push_back(child);
                child->SetAttributes(attributes);
                g_trace->push_back(m_name + " creates " + n);
                return child;
            }
        }
        return nullptr;
    }
    bool AddChild(const char16_t* name, XMLNodeBuilder* child, bool* deleteChild) override
    {
        if (!m_accepts) return XMLNodeBuilder::AddChild(name, child, deleteChild);
        g_trace->push_back(m_name + " takes " + Narrow(name));
        kept.push_back(child);
        *deleteChild = false;
        return true;
    }
    void EndElement(const char16_t* name) override { g_trace->push_back("end " + Narrow(name) + " text=" + Narrow(GetText())); }
    std::vector<XMLNodeBuilder*> kept;

private:
    std::string m_name;
    std::vector<std::string> m_knows;
    bool m_accepts;
};

class NodeParserTest : public XmlTest::LogCapture {
protected:
    void SetUp() override
    {
        LogCapture::SetUp();
        g_trace = &trace;
        g_created = &created;
    }
    void TearDown() override
    {
        for (XMLNodeBuilder* b : created) delete b; // the ones nobody owned
        LogCapture::TearDown();
    }
    bool Run(TraceBuilder& root, const std::string& doc)
    {
        XMLNodeParser parser;
        EXPECT_TRUE(XMLNodeParser::IsAlive());
        const bool ok = parser.Parse(doc.data(), static_cast<uint32_t>(doc.size()), &root);
        stackAfter = parser.GetStack().Size();
        return ok;
    }
    std::vector<std::string> trace;
    std::vector<XMLNodeBuilder*> created;
    uint32_t stackAfter = 0;
};

} // namespace

TEST_F(NodeParserTest, AncestorCreatesUnknownChildAndNullEntryAcceptsIt)
{
    // The root knows "b" and "c" but accepts nothing; "a" is known to nobody.
    TraceBuilder root("root", {"b", "c"}, false);
    ASSERT_TRUE(Run(root, "<a>lost<b>x<c/></b></a>"));
    // c is refused by b (the default), then reaches the null entry of "a", which counts as
    // accepting; so does b. Neither is deleted and no orphan is reported: they belong to
    // whoever created them (in this test: nobody, so the fixture frees them). "lost" went to
    // the null entry and was dropped.
    EXPECT_EQ(trace, (std::vector<std::string>{"root creates b", "root creates c", "end c text=", "end b text=x"}));
    EXPECT_EQ(m_lines, (std::vector<std::string>{"XMLParser: ERROR: Unknown node in the XML file:a"}));
    EXPECT_EQ(stackAfter, 1u); // only the root stays
    EXPECT_FALSE(XMLNodeParser::IsAlive());
}

TEST_F(NodeParserTest, ChildThatNobodyAcceptsIsAnOrphanAndDeleted)
{
    TraceBuilder root("root", {"k", "j"}, false);
    ASSERT_TRUE(Run(root, "<k><j/></k>"));
    EXPECT_EQ(trace, (std::vector<std::string>{"root creates k", "root creates j", "end j text=", "delete j",
                                               "end k text=", "delete k"}));
    EXPECT_EQ(m_lines, (std::vector<std::string>{"XMLParser: ERROR: XML file contains an orphaned node:j",
                                                  "XMLParser: ERROR: XML file contains an orphaned node:k"}));
    created.clear(); // both deleted by the parser
}

TEST_F(NodeParserTest, AcceptedChildIsKept)
{
    TraceBuilder root("root", {"k"}, true);
    ASSERT_TRUE(Run(root, "<k>1</k>"));
    EXPECT_EQ(trace, (std::vector<std::string>{"root creates k", "end k text=1", "root takes k"}));
    ASSERT_EQ(root.kept.size(), 1u);
    EXPECT_EQ(Narrow(root.kept[0]->GetText()), "1");
    trace.clear();
    created.clear(); // owned by the test's root now
    delete root.kept[0];
    EXPECT_EQ(trace, (std::vector<std::string>{"delete k"}));
    EXPECT_TRUE(m_lines.empty());
}

TEST_F(NodeParserTest, ReuseWithStackLeftOverWarnsAndFailureKeepsTheStack)
{
    TraceBuilder root("root", {"k"}, true);
    XMLNodeParser parser;
    const std::string bad = "<k><k>";
    EXPECT_FALSE(parser.Parse(bad.data(), static_cast<uint32_t>(bad.size()), &root));
    EXPECT_EQ(parser.GetStack().Size(), 3u); // root and the two open elements stay
    EXPECT_EQ(m_lines, (std::vector<std::string>{"XMLParser: ERROR: Failed to parse XML file: no element found  Line Number: 1"}));
    created.clear();
    for (uint32_t i = 1; i < parser.GetStack().Size(); ++i) delete parser.GetStack()[i];
    trace.clear();
    m_lines.clear();
    TraceBuilder second("second", {}, false);
    const std::string good = "<k/>";
    EXPECT_FALSE(parser.Parse(good.data(), static_cast<uint32_t>(good.size()), &second)); // the tokenizer is spent
    EXPECT_EQ(m_lines.front(), "XMLParser: WARNING: Parsing an XML file with nodes still on the builder stack. Has the builder been reset...?");
}

TEST(NodeBuilderText, DefaultTextGrowsAndStaysTerminated)
{
    XMLNodeBuilder b;
    EXPECT_EQ(std::u16string(b.GetText()), u"");
    b.CharacterData(u"", 0); // an empty first piece gets room for its terminator
    EXPECT_EQ(std::u16string(b.GetText()), u"");
    std::u16string expected;
    for (int i = 0; i < 200; ++i) {
        std::u16string piece(static_cast<size_t>(i % 7 + 1), u'x');
        piece[0] = u'p';
        b.CharacterData(piece.data(), static_cast<uint32_t>(piece.size()));
        expected += piece;
    }
    EXPECT_EQ(std::u16string(b.GetText()), expected);
    EXPECT_EQ(b.GetTextLength(), expected.size());
}
