// The single-builder family: events, attribute maps, the open-element stack, errors.
#include "xml/XMLParser.h"

#include "TestSupport.h"
#include "XmlTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

using namespace XMLParser2;
using XmlTest::Narrow;

namespace {

// Writes every event as one line: "<name a=v b=w>", "</name>", "'text'" (pieces joined when
// they arrive in a row, so that the result does not depend on how the tokenizer splits).
// Keeps the document alive for as long as the builder (the builder does not copy it).
struct DocumentHolder {
    std::string document;
};

class RecordingBuilder : private DocumentHolder, public SimpleXMLBuilder {
public:
    RecordingBuilder(const std::string& doc)
        : DocumentHolder{doc}, SimpleXMLBuilder(document.data(), static_cast<uint32_t>(document.size()))
    {
    }
    RecordingBuilder(InPlace tag, uint32_t length) : SimpleXMLBuilder(tag, length) {}

    void OnStartElement(const VxString& name, const AttributeMap& attributes) override
    {
        // Sorted, since the map's order is not the document's.
        std::vector<std::string> pairs;
        attributes.ForEach([&](const VxString& n, const VxString& v) { pairs.push_back(Narrow(n) + "=" + Narrow(v)); });
        std::sort(pairs.begin(), pairs.end());
        std::string line = "<";
        line += Narrow(name);
        for (const std::string& p : pairs) line += " " + p;
        events.push_back(line + ">");
        current.push_back(Narrow(GetCurrentElement()));
    }
    void OnEndElement(const VxString& name) override
    {
        events.push_back("</" + Narrow(name) + ">");
        current.push_back(Narrow(GetCurrentElement()));
    }
    void CharacterData(const char16_t* text, int length) override
    {
        ++pieces;
        const std::string piece = Narrow(std::u16string_view(text, length));
        if (!events.empty() && events.back().front() == '\'') events.back().insert(events.back().size() - 1, piece);
        else events.push_back("'" + piece + "'");
    }

    std::vector<std::string> events;
    std::vector<std::string> current; // GetCurrentElement during each start and end
    int pieces = 0;
};

class XMLParserTest : public XmlTest::LogCapture {};

} // namespace

TEST_F(XMLParserTest, EventsAttributesAndOpenElements)
{
    RecordingBuilder b("<?xml version=\"1.0\"?>\n<Root a=\"1\" empty=\"\">x&amp;y<Leaf/>\n<Leaf k='v'>t</Leaf></Root>");
    ASSERT_TRUE(b.Parse());
    EXPECT_EQ(b.events, (std::vector<std::string>{"<Root a=1 empty=>", "'x&y'", "<Leaf>", "</Leaf>", "'\n'",
                                                  "<Leaf k=v>", "'t'", "</Leaf>", "</Root>"}));
    // The element is still on the stack while its end is reported.
    EXPECT_EQ(b.current, (std::vector<std::string>{"Root", "Leaf", "Leaf", "Leaf", "Leaf", "Root"}));
    EXPECT_GE(b.pieces, 4); // "x", "&", "y" arrive separately
    EXPECT_EQ(Narrow(b.GetCurrentElement()), "");
    EXPECT_TRUE(m_lines.empty());
}

TEST_F(XMLParserTest, MalformedInputFailsWithTheTokenizerErrorAndLine)
{
    struct Case {
        const char* name;
        std::string doc;
        std::string error; // the tokenizer's text and line
    };
    const Case cases[] = {
        {"empty", "", ""}, // no bytes: the builder gets no parser at all
        {"mismatched", "<a>\n<b></a>", "mismatched tag  Line Number: 2"},
        {"truncated", "<a>\n<b>text", "no element found  Line Number: 2"},
        {"junk after root", "<a/><b/>", "junk after document element  Line Number: 1"},
        {"not xml", "hello", "syntax error  Line Number: 1"},
        {"bad byte", std::string("<a>\xff</a>"), "not well-formed (invalid token)  Line Number: 1"},
        {"undefined entity", "<a>&nope;</a>", "undefined entity  Line Number: 1"},
        {"truncated utf-16", XmlTest::Utf16WithBom("<a/>", false).substr(0, 7), "unclosed token  Line Number: 1"},
    };
    for (const Case& c : cases) {
        m_lines.clear();
        RecordingBuilder b(c.doc);
        b.SetFileName(VxString(u"in.xml"));
        EXPECT_FALSE(b.Parse()) << c.name;
        std::vector<std::string> expected;
        if (!c.error.empty()) expected.push_back("XMLParser: ERROR: Failed to parse XML file: " + c.error);
        expected.push_back("SimpleXMLBuilder: ERROR: Error parsing file 'in.xml'!");
        EXPECT_EQ(m_lines, expected) << c.name;
    }
}

TEST_F(XMLParserTest, BuilderWithoutParserFails)
{
    RecordingBuilder b{std::string()};
    EXPECT_FALSE(b.Parse());
    EXPECT_EQ(m_lines, (std::vector<std::string>{"SimpleXMLBuilder: ERROR: Error parsing file ''!"}));
}

TEST_F(XMLParserTest, Utf16WithByteOrderMarkGivesTheSameEvents)
{
    const std::string doc = "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n<A n=\"v\">1 2\n3<B/></A>";
    RecordingBuilder utf8("<?xml version=\"1.0\"?>\n<A n=\"v\">1 2\n3<B/></A>");
    ASSERT_TRUE(utf8.Parse());
    for (bool bigEndian : {false, true}) {
        RecordingBuilder utf16(XmlTest::Utf16WithBom(doc, bigEndian));
        ASSERT_TRUE(utf16.Parse()) << bigEndian;
        EXPECT_EQ(utf16.events, utf8.events) << bigEndian;
    }
}

TEST_F(XMLParserTest, InPlaceBufferParsesLikeACallerBuffer)
{
    const std::string doc = "<A n=\"v\">1 2<B/></A>";
    RecordingBuilder direct(doc);
    ASSERT_TRUE(direct.Parse());
    RecordingBuilder inPlace(SimpleXMLBuilder::InPlace{}, static_cast<uint32_t>(doc.size()));
    void* room = inPlace.GetInputBuffer();
    ASSERT_NE(room, nullptr);
    std::memcpy(room, doc.data(), doc.size());
    ASSERT_TRUE(inPlace.Parse());
    EXPECT_EQ(inPlace.events, direct.events);
}

TEST_F(XMLParserTest, NoEntityIsLoadedAndExpansionIsBounded)
{
    TestSupport::TempDir dir;
    ASSERT_TRUE(TestSupport::WriteFile(dir / "secret.txt", "SECRET"));
    ASSERT_TRUE(TestSupport::WriteFile(dir / "ext.dtd", "<!ENTITY e \"SECRET\">"));
    // An external general entity and an external DTD subset: neither is read.
    const std::string external = "<!DOCTYPE a [<!ENTITY x SYSTEM \"file://" + dir.Path() + "/secret.txt\">]><a>[&x;]</a>";
    RecordingBuilder b1(external);
    EXPECT_TRUE(b1.Parse());
    EXPECT_EQ(b1.events, (std::vector<std::string>{"<a>", "'[]'", "</a>"}));
    RecordingBuilder b2("<!DOCTYPE a SYSTEM \"file://" + dir.Path() + "/ext.dtd\"><a>x</a>");
    EXPECT_TRUE(b2.Parse());
    EXPECT_EQ(b2.events, (std::vector<std::string>{"<a>", "'x'", "</a>"}));

    // Exponential entity expansion ("billion laughs") is stopped by the tokenizer.
    std::string bomb = "<!DOCTYPE a [<!ENTITY l0 \"ha\">";
    for (int i = 1; i <= 20; ++i)
        bomb += "<!ENTITY l" + std::to_string(i) + " \"&l" + std::to_string(i - 1) + ";&l" + std::to_string(i - 1) +
                ";&l" + std::to_string(i - 1) + ";&l" + std::to_string(i - 1) + ";\">";
    bomb += "]><a>&l20;</a>";
    RecordingBuilder b3(bomb);
    EXPECT_FALSE(b3.Parse());
    ASSERT_FALSE(m_lines.empty());
    EXPECT_NE(m_lines.front().find("limit on input amplification factor"), std::string::npos) << m_lines.front();
}

TEST_F(XMLParserTest, HugeAttributeIsHandled)
{
    const std::string value(4 << 20, 'v');
    RecordingBuilder b("<a x=\"" + value + "\"/>");
    ASSERT_TRUE(b.Parse());
    ASSERT_EQ(b.events.size(), 2u);
    EXPECT_EQ(b.events[0].size(), value.size() + 6); // "<a x=" ... ">"
}

namespace {

// A base builder given a parser from CreateXMLParser, reading numbers through the stream.
class StreamBuilder : public XMLBuilderBase {
public:
    explicit StreamBuilder(IXMLParser* parser) : XMLBuilderBase(parser) {}
    void OnCharacterData(std::wstringstream& text) override
    {
        double v;
        while (text >> v) values.push_back(v);
    }
    std::vector<double> values;
};

} // namespace

TEST_F(XMLParserTest, BaseBuilderStreamsCharacterData)
{
    const std::string doc = "<v>1.5 -2 3e2</v>";
    IXMLParser* parser = CreateXMLParser(doc.data(), static_cast<uint32_t>(doc.size()));
    ASSERT_NE(parser, nullptr);
    {
        StreamBuilder b(parser);
        ASSERT_TRUE(parser->Parse());
        EXPECT_EQ(b.values, (std::vector<double>{1.5, -2, 300}));
    }
    delete parser;
    StreamBuilder detached(nullptr); // no parser: nothing attached, nothing to crash
}

namespace {

// A base builder keeping the wide characters its stream was given.
class WideTextBuilder : public XMLBuilderBase {
public:
    WideTextBuilder() : XMLBuilderBase(nullptr) {}
    void OnCharacterData(std::wstringstream& text) override { wide = text.str(); }
    std::wstring wide;
};

} // namespace

TEST(XMLParserText, CharacterAboveU_FFFFReachesTheStreamWhole)
{
    WideTextBuilder b;
    const char16_t text[] = u"1\xD83D\xDE00" u"2"; // '1', U+1F600 as its pair, '2'
    b.CharacterData(text, 4);
    // Where wchar_t holds a code point the pair is one character; where it holds a UTF-16 unit
    // (Windows) it stays as its two units.
    const std::wstring expected = sizeof(wchar_t) == 2 ? std::wstring{L'1', static_cast<wchar_t>(0xD83D),
                                                                       static_cast<wchar_t>(0xDE00), L'2'}
                                                       : std::wstring{L'1', static_cast<wchar_t>(0x1F600), L'2'};
    EXPECT_EQ(b.wide, expected);
}

TEST(XMLParserDeathTest, AttributeListWithoutValueIsAnAssertion)
{
    // The tokenizer never hands over such a list; a builder driven from code can.
    const char16_t* odd[] = {u"name", u"value", u"alone", nullptr};
    XMLBuilderBase builder(nullptr);
    EXPECT_EXIT(builder.StartElement(u"e", odd), ::testing::ExitedWithCode(1), "");
    AttributeMap map;
    EXPECT_EXIT(XMLBuilderBase::BuildAttributeMap(odd, map, u"XMLParser", 1), ::testing::ExitedWithCode(1), "");
    const char16_t* even[] = {u"name", u"value", u"empty", u"", nullptr};
    XMLBuilderBase::BuildAttributeMap(even, map, u"XMLParser", 1);
    ASSERT_EQ(map.Size(), 2u);
    EXPECT_EQ(*map.Find(VxString(u"empty")), VxString());
}
