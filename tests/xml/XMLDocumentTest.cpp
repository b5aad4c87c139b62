// The document tree: shape, attributes, normalised text, descendant search, failures.
#include "xml/XMLDocument.h"

#include "XmlTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

using XmlTest::Narrow;

namespace {

class DocumentTest : public XmlTest::LogCapture {
protected:
    std::unique_ptr<XML_Document> Parse(const std::string& doc)
    {
        return std::unique_ptr<XML_Document>(ParseXMLDocument(doc.data(), static_cast<uint32_t>(doc.size()), u"Caller"));
    }
};

// "name(child,child)" for a quick look at the shape.
std::string Shape(const XML_Document_Node& n)
{
    std::string s = Narrow(n.GetName());
    if (n.GetChildCount() == 0) return s;
    s += "(";
    for (uint32_t i = 0; i < n.GetChildCount(); ++i) {
        if (i) s += ",";
        s += Shape(*n.GetChild(i));
    }
    s += ")";
    return s;
}

} // namespace

TEST_F(DocumentTest, TreeShapeAttributesAndText)
{
    auto doc = Parse("<?xml version=\"1.0\"?>\n<Model Name=\"m\" empty=\"\">\n"
                     "  <Node Type=\"Mesh\">  1 2 3\n4 5 6  <Sub/>\t7\t</Node>\n"
                     "  <node/>\n</Model>\n");
    ASSERT_TRUE(doc);
    const XML_Document_Node& root = *doc->GetRoot();
    EXPECT_EQ(Shape(root), "Model(Node(Sub),node)");
    EXPECT_EQ(Narrow(root.GetText()), ""); // only children and white space
    EXPECT_EQ(Narrow(root.GetAttribute(u"Name")), "m");
    EXPECT_EQ(Narrow(root.GetAttribute(u"name")), ""); // attribute names are exact
    EXPECT_EQ(Narrow(root.GetAttribute(u"Missing")), "");
    EXPECT_TRUE(root.GetAttribute(u"Missing").empty());
    EXPECT_EQ(root.GetAttributes().Size(), 2u);
    const XML_Document_Node& node = *root.GetChild(0);
    EXPECT_EQ(Narrow(node.GetText()), "1 2 3 4 5 6 7"); // the child's text stays in the child
    EXPECT_EQ(node.GetTextLength(), 0u); // the base buffer is not used
    const XML_Document_Node& sub = *node.GetChild(0);
    EXPECT_EQ(Narrow(sub.GetText()), "");
    EXPECT_EQ(sub.GetChildCount(), 0u);
    EXPECT_TRUE(m_lines.empty());
}

TEST_F(DocumentTest, TextNormalisation)
{
    struct Case {
        std::string content;
        std::string text;
    };
    const Case cases[] = {
        {"  1 2 3\n4 5 6  ", "1 2 3 4 5 6"},
        {"a  b", "a  b"}, // blanks inside a line stay
        {"\n\t x \r\n y", "x y"}, // the tokenizer turns CR LF into LF
        {" a &amp; b ", "a & b"},
        {"a&amp;b 1&#50;3", "a&b 123"}, // a reference inside a word is a piece of its own
        {"1<![CDATA[2]]>3 4", "123 4"},
        {"x<c/>y", "x y"},                // a child element ends the run
        {"", ""},
        {"\n \n", ""},
        {"<![CDATA[ q ]]>", "q"},
    };
    for (const Case& c : cases) {
        auto doc = Parse("<e>" + c.content + "</e>");
        ASSERT_TRUE(doc) << c.content;
        EXPECT_EQ(Narrow(doc->GetRoot()->GetText()), c.text) << c.content;
    }
}

// An element's text is kept in 8-bit units when every character of it is below U+0100, in 16-bit
// units otherwise, whatever pieces it was gathered from.
TEST_F(DocumentTest, TextIsKeptInEightBitUnitsWhenEveryCharacterFits)
{
    struct Case {
        std::string content; // UTF-8
        std::u16string text;
        bool narrow;
    };
    const std::string longList = [] {
        std::string s;
        for (int i = 0; i < 50000; ++i) s += "7 ";
        return s;
    }();
    const std::u16string longListText = [] {
        std::u16string s;
        for (int i = 0; i < 50000; ++i) s += u"7 ";
        return s;
    }();
    const Case cases[] = {
        {"  413.134201 -170.107217\n -459.748989 1.000000 ", u"413.134201 -170.107217 -459.748989 1.000000", true},
        {"caf\xC3\xA9 1", u"caf\u00e9 1", true},
        {"1 \xE4\xB8\xAD 2", u"1 \u4e2d 2", false},
        {"x\xF0\x9F\x98\x80y", u"x\U0001F600y", false},
        {"&#xFF;", u"\u00ff", true},
        {"&#xFF;&#x100;", u"\u00ff\u0100", false},
        // Pieces: references, a CDATA section, and texts on both sides of child elements.
        {"1&#50;3 <![CDATA[ 4 ]]> 5", u"123 4 5", true},
        {"1 2<c>in</c>3 4", u"1 2 3 4", true},
        {"1 2<c/>&#x4E2D;3", u"1 2 \u4e2d3", false}, // widened after 8-bit pieces
        {"\xE4\xB8\xAD<c/>\xC3\xA9", u"\u4e2d \u00e9", false},
        {"\xC3\xA9<c/>\xE4\xB8\xAD", u"\u00e9 \u4e2d", false},
        {longList + "\xE4\xB8\xAD", longListText + u"\u4e2d", false}, // a long list widened
        {longList, longListText.substr(0, longListText.size() - 1), true},
        {"", u"", true},
        {" \t\n  ", u"", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content.substr(0, 60));
        auto doc = Parse("<e>" + c.content + "</e>");
        ASSERT_TRUE(doc);
        const XML_Text text = doc->GetRoot()->Text();
        EXPECT_EQ(text.IsNarrow(), c.narrow);
        ASSERT_EQ(text.size(), c.text.size());
        EXPECT_EQ(text.empty(), c.text.empty());
        for (size_t i = 0; i < c.text.size(); ++i) ASSERT_EQ(text[i], c.text[i]) << i;
        EXPECT_TRUE(text.Widen() == c.text);
        EXPECT_TRUE(doc->GetRoot()->GetText().View() == c.text);
        // The units handed to a visitor: one per character (8-bit), or the UTF-16 units.
        const std::u16string visited = text.Visit([](auto units) {
            std::u16string out;
            for (auto u : units) out.push_back(static_cast<char16_t>(static_cast<std::make_unsigned_t<decltype(u)>>(u)));
            return out;
        });
        EXPECT_TRUE(visited == c.text);
        EXPECT_EQ(text.Visit([](auto units) { return sizeof(units[0]); }), c.narrow ? 1u : 2u);
    }
    EXPECT_TRUE(m_lines.empty());
}

TEST_F(DocumentTest, HasDescendantFoldsAsciiCaseAndSkipsTheNodeItself)
{
    auto doc = Parse("<Root><A><Cloth/></A><B/></Root>");
    ASSERT_TRUE(doc);
    const XML_Document_Node& root = *doc->GetRoot();
    EXPECT_TRUE(root.HasDescendant(u"cLOTH"));
    EXPECT_TRUE(root.HasDescendant(u"b"));
    EXPECT_FALSE(root.HasDescendant(u"Root"));
    EXPECT_FALSE(root.HasDescendant(u"Clot"));
    EXPECT_FALSE(root.GetChild(1)->HasDescendant(u"Cloth"));
}

TEST_F(DocumentTest, MalformedDocumentGivesNullAndTheWarning)
{
    EXPECT_FALSE(Parse("<a><b></a>"));
    EXPECT_EQ(m_lines, (std::vector<std::string>{"XMLParser: ERROR: Failed to parse XML file: mismatched tag  Line Number: 1",
                                                 "Caller: WARNING: Failed to parse XML MMH file"}));
    m_lines.clear();
    EXPECT_FALSE(Parse(""));
    EXPECT_EQ(m_lines.size(), 2u);
}

// The warning names the caller's message source, on the line the program has always shown.
TEST(DocumentSource, WarningNamesTheCallerAndKeepsItsLine)
{
    for (const char16_t* source : {u"ProcessorMmh", u"Another"}) {
        TestSupport::LogLines log;
        EXPECT_FALSE(std::unique_ptr<XML_Document>(ParseXMLDocument("<a>", 3, source)));
        ASSERT_EQ(log.lines.size(), 2u);
        EXPECT_EQ(log.lines[1], TestSupport::Narrow(source) + "(363): WARNING: Failed to parse XML MMH file\n");
    }
}

TEST_F(DocumentTest, Utf16TwinGivesTheSameTree)
{
    const std::string doc = "<R a=\"1\"><C>x y</C></R>";
    auto utf8 = Parse(doc);
    auto utf16 = Parse(XmlTest::Utf16WithBom(doc, false));
    ASSERT_TRUE(utf8);
    ASSERT_TRUE(utf16);
    EXPECT_EQ(Shape(*utf16->GetRoot()), Shape(*utf8->GetRoot()));
    EXPECT_EQ(utf16->GetRoot()->GetChild(0)->GetText(), utf8->GetRoot()->GetChild(0)->GetText());
}

TEST_F(DocumentTest, DeepNestingIsBuiltAndFreedWithoutRecursion)
{
    const int depth = 300000;
    std::string doc;
    for (int i = 0; i < depth; ++i) doc += "<a>";
    doc += "<leaf/>";
    for (int i = 0; i < depth; ++i) doc += "</a>";
    auto parsed = Parse(doc);
    ASSERT_TRUE(parsed);
    EXPECT_TRUE(parsed->GetRoot()->HasDescendant(u"LEAF"));
    EXPECT_FALSE(parsed->GetRoot()->HasDescendant(u"none"));
}

TEST_F(DocumentTest, AttributesAcrossStorageBlocksAndNamesKeptOnce)
{
    // Many elements with a few attributes each (the storage hands out slots block by block),
    // then one element with more attributes than a block holds.
    const int elements = 3000;
    const int wide = 5000;
    std::string doc = "<Root>";
    for (int i = 0; i < elements; ++i)
        doc += "<Node Name=\"n" + std::to_string(i) + "\" Value=\"" + std::to_string(i * 7) + "\" Long=\"a longer value " +
               std::to_string(i) + "\"/>";
    doc += "<Wide";
    for (int i = 0; i < wide; ++i) doc += " a" + std::to_string(i) + "=\"" + std::to_string(i) + "\"";
    doc += "/><Node Name=\"last\"/></Root>";
    auto parsed = Parse(doc);
    ASSERT_TRUE(parsed);
    const XML_Document_Node& root = *parsed->GetRoot();
    ASSERT_EQ(root.GetChildCount(), static_cast<uint32_t>(elements + 2));
    for (int i = 0; i < elements; ++i) {
        const XML_Document_Node& n = *root.GetChild(i);
        ASSERT_EQ(n.GetAttributes().Size(), 3u) << i;
        const std::string id = std::to_string(i);
        EXPECT_EQ(Narrow(n.GetAttribute(u"Name")), "n" + id);
        EXPECT_EQ(Narrow(n.GetAttribute(u"Value")), std::to_string(i * 7));
        EXPECT_EQ(Narrow(n.GetAttribute(u"Long")), "a longer value " + id);
        // One copy of each element name per document.
        EXPECT_EQ(&n.Name(), &root.GetChild(0)->Name());
    }
    const XML_Document_Node& w = *root.GetChild(elements);
    ASSERT_EQ(w.GetAttributes().Size(), static_cast<uint32_t>(wide));
    for (int i = 0; i < wide; i += 499) {
        const std::string digits = std::to_string(i);
        std::u16string name(1, u'a');
        name.append(digits.begin(), digits.end());
        EXPECT_EQ(Narrow(w.GetAttribute(name)), digits) << i;
    }
    const XML_Document_Node& last = *root.GetChild(elements + 1);
    EXPECT_EQ(Narrow(last.GetAttribute(u"Name")), "last");
    EXPECT_EQ(Narrow(last.GetAttribute(u"Value")), "");
    EXPECT_EQ(Narrow(last.GetName()), "Node");
}

TEST_F(DocumentTest, DocumentReadIntoTheTokenizersBuffer)
{
    const std::string good = "<R a=\"1\"><C>x  y\n z</C><C/></R>";
    auto fillWith = [](const std::string& bytes) {
        return [bytes](void* room) {
            std::memcpy(room, bytes.data(), bytes.size());
            return true;
        };
    };
    std::unique_ptr<XML_Document> direct(
        ParseXMLDocument(static_cast<uint32_t>(good.size()), fillWith(good), u"Caller"));
    auto copied = Parse(good);
    ASSERT_TRUE(direct);
    ASSERT_TRUE(copied);
    EXPECT_EQ(Shape(*direct->GetRoot()), Shape(*copied->GetRoot()));
    EXPECT_EQ(Narrow(direct->GetRoot()->GetChild(0)->GetText()), "x  y z");
    EXPECT_EQ(Narrow(direct->GetRoot()->GetAttribute(u"a")), "1");
    EXPECT_TRUE(m_lines.empty());

    // A failed read: nothing parsed, no message of the parser's own.
    bool asked = false;
    std::unique_ptr<XML_Document> unread(ParseXMLDocument(10, [&](void*) { return asked = true, false; }, u"Caller"));
    EXPECT_FALSE(unread);
    EXPECT_TRUE(asked);
    EXPECT_TRUE(m_lines.empty());

    // A document that does not parse: the same messages as from a buffer of our own.
    const std::string bad = "<a><b></a>";
    std::unique_ptr<XML_Document> broken(ParseXMLDocument(static_cast<uint32_t>(bad.size()), fillWith(bad), u"Caller"));
    EXPECT_FALSE(broken);
    EXPECT_EQ(m_lines, (std::vector<std::string>{"XMLParser: ERROR: Failed to parse XML file: mismatched tag  Line Number: 1",
                                                 "Caller: WARNING: Failed to parse XML MMH file"}));
}

TEST_F(DocumentTest, TextsAndChildListsAcrossStorageBlocks)
{
    // Texts and child lists are stored block by block: many small ones, one text longer than a
    // block, and texts interrupted by children at every depth.
    std::string doc = "<Root>head";
    const int items = 20000;
    for (int i = 0; i < items; ++i) doc += "<I>" + std::to_string(i) + " <J>in</J> " + std::to_string(i + 1) + "</I>";
    const std::string longText(300000, 'x');
    doc += "<Long>" + longText + "</Long>tail</Root>";
    auto parsed = Parse(doc);
    ASSERT_TRUE(parsed);
    const XML_Document_Node& root = *parsed->GetRoot();
    EXPECT_EQ(Narrow(root.GetText()), "head tail");
    ASSERT_EQ(root.GetChildCount(), static_cast<uint32_t>(items + 1));
    for (int i = 0; i < items; i += 97) {
        const XML_Document_Node& item = *root.GetChild(i);
        EXPECT_EQ(Narrow(item.GetText()), std::to_string(i) + " " + std::to_string(i + 1));
        ASSERT_EQ(item.GetChildCount(), 1u);
        EXPECT_EQ(Narrow(item.GetChild(0)->GetText()), "in");
    }
    // The tokenizer hands a long text over in pieces of its own buffer's size: the text is
    // whole, with no blank where a piece ended.
    const std::string stored = Narrow(root.GetChild(items)->GetText());
    EXPECT_TRUE(stored == longText) << stored.size();
    EXPECT_EQ(root.GetChild(items + 1), nullptr);
}

TEST_F(DocumentTest, AttributesKeepDocumentOrderAndEmptyValues)
{
    auto parsed = Parse("<e zeta=\"3\" alpha=\"\" mid=\"a &amp; b\" Alpha=\"4\"/>");
    ASSERT_TRUE(parsed);
    const XML_Document_Node& e = *parsed->GetRoot();
    const auto attributes = e.GetAttributes();
    ASSERT_EQ(attributes.Size(), 4u);
    const char* names[] = {"zeta", "alpha", "mid", "Alpha"};
    const char* values[] = {"3", "", "a & b", "4"};
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(Narrow(*attributes[i].name), names[i]);
        EXPECT_EQ(Narrow(attributes[i].value), values[i]);
    }
    EXPECT_EQ(Narrow(e.GetAttribute(u"Alpha")), "4");
    EXPECT_EQ(Narrow(e.GetAttribute(u"alpha")), "");
    EXPECT_TRUE(e.GetAttribute(u"absent").empty());
}

// Each node keeps the line of its start tag, counted as the tokenizer counts lines (LF, CR and
// CR LF end one line each), in UTF-8 and in UTF-16 of either byte order.
TEST_F(DocumentTest, NodesKeepTheLineOfTheirStartTag)
{
    auto utf16 = [](const std::string& ascii, bool bigEndian, bool mark) {
        std::string out;
        if (mark) out += bigEndian ? std::string("\xFE\xFF", 2) : std::string("\xFF\xFE", 2);
        for (char c : ascii) {
            out += bigEndian ? '\0' : c;
            out += bigEndian ? c : '\0';
        }
        return out;
    };
    struct Case {
        const char* name;
        std::string doc;
    } cases[] = {
        {"LF", "<r>\n<a/>\n\n<b><c/></b></r>"},
        {"CR LF", "<r>\r\n<a/>\r\n\r\n<b><c/></b></r>"},
        {"CR", "<r>\r<a/>\r\r<b><c/></b></r>"},
        {"CR LF and LF", "<r>\r\n<a/>\n\r\n<b><c/></b></r>"},
        {"UTF-16LE with a mark", utf16("<r>\r\n<a/>\n\n<b><c/></b></r>", false, true)},
        {"UTF-16BE without a mark", utf16("<r>\n<a/>\r\r<b><c/></b></r>", true, false)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto parsed = Parse(c.doc);
        ASSERT_TRUE(parsed);
        const XML_Document_Node& r = *parsed->GetRoot();
        ASSERT_EQ(r.GetChildCount(), 2u);
        EXPECT_EQ(r.Line(), 1u);
        EXPECT_EQ(r.GetChild(0)->Line(), 2u);
        EXPECT_EQ(r.GetChild(1)->Line(), 4u);
        EXPECT_EQ(r.GetChild(1)->GetChild(0)->Line(), 4u);
    }
}

namespace {

// A document whose elements start on lines known from the way it is written: line ends of
// every kind (LF, CR LF, CR) between elements, inside texts and inside long attribute values,
// so that blocks cut them, and the tags themselves, anywhere.
struct LinedDocument {
    std::string bytes;
    std::vector<uint32_t> lines; // of the elements in document order
};

LinedDocument MakeLinedDocument(uint32_t seed, int elements)
{
    LinedDocument d;
    uint32_t line = 1;
    uint32_t state = seed;
    auto next = [&state](uint32_t below) {
        state = state * 1103515245u + 12345u;
        return (state >> 16) % below;
    };
    auto lineEnd = [&] {
        // After a CR, an LF would join it into one line end: another CR then.
        static const char* const kEnds[] = {"\n", "\r\n", "\r"};
        d.bytes += !d.bytes.empty() && d.bytes.back() == '\r' ? "\r" : kEnds[next(3)];
        ++line;
    };
    d.lines.push_back(line);
    d.bytes += "<root>";
    for (int i = 0; i < elements; ++i) {
        for (uint32_t k = next(3); k > 0; --k) lineEnd();
        d.lines.push_back(line);
        d.bytes += "<e i=\"" + std::to_string(i) + "\" v=\"";
        const uint32_t length = next(4) == 0 ? 40 + next(200) : next(8);
        for (uint32_t k = 0; k < length; ++k) {
            if (next(16) == 0) lineEnd();
            else d.bytes += static_cast<char>('a' + next(26));
        }
        d.bytes += "\">t";
        if (next(2)) lineEnd();
        d.bytes += "</e>";
    }
    d.bytes += "</root>";
    return d;
}

std::string ToUtf16(const std::string& ascii, bool bigEndian)
{
    std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (char c : ascii) {
        if (bigEndian) out += '\0';
        out += c;
        if (!bigEndian) out += '\0';
    }
    return out;
}

void CollectLines(const XML_Document_Node& n, std::vector<uint32_t>& out)
{
    out.push_back(n.Line());
    for (uint32_t i = 0; i < n.GetChildCount(); ++i) CollectLines(*n.GetChild(i), out);
}

// Hands out `bytes` in the sizes asked for, failing at the call numbered `failAt` (from 1).
XMLParser2::BlockReader Reader(const std::string& bytes, size_t& at, int failAt = 0)
{
    at = 0;
    return [&bytes, &at, failAt, calls = 0](void* room, uint32_t n) mutable {
        if (++calls == failAt || at + n > bytes.size()) return false;
        std::memcpy(room, bytes.data() + at, n);
        at += n;
        return true;
    };
}

} // namespace

TEST_F(DocumentTest, DocumentReadInBlocksKeepsEveryElementsLine)
{
    for (uint32_t seed : {1u, 2u, 3u}) {
        const LinedDocument d = MakeLinedDocument(seed, 300);
        const struct {
            const char* name;
            std::string bytes;
        } encodings[] = {{"UTF-8", d.bytes}, {"UTF-16LE", ToUtf16(d.bytes, false)}, {"UTF-16BE", ToUtf16(d.bytes, true)}};
        for (const auto& e : encodings) {
            for (uint32_t block : {16u, 17u, 61u, 1000u, XMLParser2::kReadBlock}) {
                SCOPED_TRACE(std::string(e.name) + " seed " + std::to_string(seed) + " block " + std::to_string(block));
                size_t at = 0;
                std::unique_ptr<XML_Document> doc(
                    ReadXMLDocument(static_cast<uint32_t>(e.bytes.size()), Reader(e.bytes, at), u"Caller", block));
                ASSERT_TRUE(doc);
                EXPECT_EQ(at, e.bytes.size());
                std::vector<uint32_t> lines;
                CollectLines(*doc->GetRoot(), lines);
                EXPECT_EQ(lines, d.lines);
                ASSERT_EQ(doc->GetRoot()->GetChildCount(), 300u);
                EXPECT_EQ(Narrow(doc->GetRoot()->GetChild(299)->GetAttribute(u"i")), "299");
            }
        }
    }
    EXPECT_TRUE(m_lines.empty());
}

TEST_F(DocumentTest, DocumentReadInBlocksFailsAsAWholeOne)
{
    const std::string good = MakeLinedDocument(9, 50).bytes;
    // A read that fails on its third call: no document, no message of the parser's own. The
    // first call reads 512 bytes (to choose the tokenizer), the blocks of 64 bytes are handed
    // those first, so the second call reads [512, 576) and the third would read [576, 640).
    ASSERT_GT(good.size(), 640u);
    size_t at = 0;
    std::unique_ptr<XML_Document> unread(ReadXMLDocument(static_cast<uint32_t>(good.size()), Reader(good, at, 3), u"Caller", 64));
    EXPECT_FALSE(unread);
    EXPECT_EQ(at, 576u);
    EXPECT_TRUE(m_lines.empty());

    // A document that does not parse, cut into blocks: the messages of a whole one, the line
    // of the fault included.
    const std::string bad = "<a>\n<b>\n" + std::string(100, ' ') + "\n</a>";
    std::unique_ptr<XML_Document> whole(Parse(bad));
    EXPECT_FALSE(whole);
    const std::vector<std::string> expected = m_lines;
    ASSERT_EQ(expected.size(), 2u);
    EXPECT_EQ(expected[0], "XMLParser: ERROR: Failed to parse XML file: mismatched tag  Line Number: 4");
    m_lines.clear();
    std::unique_ptr<XML_Document> blocks(ReadXMLDocument(static_cast<uint32_t>(bad.size()), Reader(bad, at), u"Caller", 16));
    EXPECT_FALSE(blocks);
    EXPECT_EQ(m_lines, expected);
}

namespace {

// What a DocumentProgress was told, and what each told child looked like at that moment.
struct ProgressRecord final : DocumentProgress {
    struct Told {
        const XML_Document_Node* node;
        std::vector<uint32_t> lines; // of the child and everything below it, as told
        std::string attribute;       // its "i"
    };
    const XML_Document_Node* element = nullptr;
    uint32_t elementLine = 0;
    int calls = 0;
    std::vector<Told> children;
    std::unique_ptr<XML_Document> abandoned;
    void Abandoned(std::unique_ptr<XML_Document> toldParts) override { abandoned = std::move(toldParts); }
    void Completed(const XML_Document_Node& documentElement, std::span<const XML_Document_Node* const> told) override
    {
        ++calls;
        if (!element) elementLine = documentElement.Line();
        EXPECT_TRUE(!element || element == &documentElement);
        element = &documentElement;
        for (const XML_Document_Node* child : told) {
            Told t{child, {}, Narrow(child->GetAttribute(u"i"))};
            CollectLines(*child, t.lines);
            children.push_back(std::move(t));
        }
    }
};

} // namespace

TEST_F(DocumentTest, ProgressTellsEachFinishedChildOnceWithItsLines)
{
    // Children told as the blocks go by, in order, each once, already with the lines they end
    // up with (the lines were written down while the document was made).
    const LinedDocument d = MakeLinedDocument(4, 200);
    for (const std::string& bytes : {d.bytes, ToUtf16(d.bytes, true)}) {
        for (uint32_t block : {16u, 61u, 1000u, XMLParser2::kReadBlock}) {
            SCOPED_TRACE("block " + std::to_string(block) + (bytes.size() > d.bytes.size() ? " UTF-16" : ""));
            ProgressRecord record;
            size_t at = 0;
            std::unique_ptr<XML_Document> doc(ReadXMLDocument(static_cast<uint32_t>(bytes.size()), Reader(bytes, at),
                                                              u"Caller", block, &record));
            ASSERT_TRUE(doc);
            EXPECT_EQ(record.element, doc->GetRoot());
            EXPECT_EQ(record.elementLine, d.lines[0]);
            ASSERT_EQ(record.children.size(), 200u);
            for (uint32_t i = 0; i < 200; ++i) {
                EXPECT_EQ(record.children[i].node, doc->GetRoot()->GetChild(i));
                EXPECT_EQ(record.children[i].attribute, std::to_string(i));
                EXPECT_EQ(record.children[i].lines, std::vector<uint32_t>{d.lines[i + 1]}) << i;
            }
            // Small blocks tell the children bit by bit; one block tells them all at once.
            if (block == 16) EXPECT_GT(record.calls, 50);
            if (block == XMLParser2::kReadBlock) EXPECT_EQ(record.calls, 1);
        }
    }

    // Nested children: a child is told only with everything below it; a document that fails
    // after some children were told still fails as a whole.
    const std::string nested = "<r a=\"1\">\n<c i=\"0\"><d/>\n<d><e/></d></c>\n<c i=\"1\"/><c i=\"2\"><d></c>";
    ProgressRecord record;
    size_t at = 0;
    std::unique_ptr<XML_Document> doc(
        ReadXMLDocument(static_cast<uint32_t>(nested.size()), Reader(nested, at), u"Caller", 8, &record));
    EXPECT_FALSE(doc);
    EXPECT_TRUE(record.abandoned); // the told parts outlive the failed read
    ASSERT_EQ(record.children.size(), 2u);
    EXPECT_EQ(record.children[0].lines, (std::vector<uint32_t>{2, 2, 3, 3}));
    EXPECT_EQ(record.children[1].lines, std::vector<uint32_t>{4});
    EXPECT_EQ(m_lines.size(), 2u); // the tokenizer's error and the warning, as without progress
}

TEST_F(DocumentTest, NamesThatShareLengthEndsAndMiddleStayApart)
{
    // Names alike in length, first, middle and last character (they meet in the same slot of
    // the recent-names table), used alternately on elements and as attribute names: each
    // keeps its own interned copy and its own value.
    const char* names[] = {"XaMbX", "XbMaX", "XcMcX", "XaMaX"};
    std::string doc = "<Root>";
    for (int round = 0; round < 3; ++round)
        for (int i = 0; i < 4; ++i) {
            doc += std::string("<") + names[i];
            for (int j = 0; j < 4; ++j) doc += std::string(" ") + names[(i + j) % 4] + "=\"" + std::to_string(i * 10 + j) + "\"";
            doc += "/>";
        }
    doc += "</Root>";
    auto parsed = Parse(doc);
    ASSERT_TRUE(parsed);
    const XML_Document_Node& root = *parsed->GetRoot();
    ASSERT_EQ(root.GetChildCount(), 12u);
    for (uint32_t c = 0; c < 12; ++c) {
        const int i = static_cast<int>(c % 4);
        const XML_Document_Node& n = *root.GetChild(c);
        EXPECT_EQ(Narrow(n.GetName()), names[i]) << c;
        EXPECT_EQ(&n.Name(), &root.GetChild(i)->Name()) << c; // one copy per name
        for (int j = 0; j < 4; ++j) {
            const std::string name = names[(i + j) % 4];
            EXPECT_EQ(Narrow(n.GetAttribute(std::u16string(name.begin(), name.end()))), std::to_string(i * 10 + j)) << c;
        }
    }
    EXPECT_NE(&root.GetChild(0)->Name(), &root.GetChild(1)->Name());
    EXPECT_NE(&root.GetChild(0)->Name(), &root.GetChild(3)->Name());
}

// The tree's budget charges text as it is kept: one byte a character in 8-bit units, two in
// 16-bit units. An 80 MB text (a 1000-character entity referred to 80 000 times, in a document of
// 2.2 MB, so its budget is 143 MB) fits in 8-bit units; the same text beginning with
// U+4E2D would take 160 MB and is refused.
TEST_F(DocumentTest, TheBudgetChargesEightBitTextOneByteACharacter)
{
    std::string entity;
    for (int i = 0; i < 500; ++i) entity += "7 ";
    std::string references;
    for (int i = 0; i < 80000; ++i) references += "&e;";
    auto document = [&](const std::string& head) {
        // The comment keeps the expansion within the tokenizer's limit on entity amplification.
        return "<!DOCTYPE e [<!ENTITY e \"" + entity + "\">]><e><!--" + std::string(2000000, 'x') + "-->" + head +
               references + "</e>";
    };
    const std::string narrow = document("");
    {
        auto doc = Parse(narrow);
        ASSERT_TRUE(doc) << ::testing::PrintToString(m_lines);
        const XML_Text text = doc->GetRoot()->Text();
        EXPECT_TRUE(text.IsNarrow());
        // Each expansion "7 ... 7 " is a piece trimmed to 999 characters, joined by one blank.
        EXPECT_EQ(text.size(), 80000u * 1000u - 1u);
        EXPECT_EQ(text[text.size() - 1], u'7');
        EXPECT_TRUE(m_lines.empty());
    }
    const std::string wide = document("&#x4E2D;");
    auto refused = Parse(wide);
    EXPECT_FALSE(refused);
    const uint64_t budget = 4ull * wide.size() + (128ull << 20);
    EXPECT_EQ(m_lines, (std::vector<std::string>{
                           "XMLDocument: ERROR: The document's tree would take more than " + std::to_string(budget) +
                               " bytes (4 per byte of the document plus 128 MB): refused",
                           "XMLParser: ERROR: Failed to parse XML file: parsing aborted  Line Number: 1",
                           "Caller: WARNING: Failed to parse XML MMH file"}));
}

namespace {

// The whole tree as text: names, attributes, texts (16-bit units, \uXXXX beyond ASCII) and lines.
std::string Dump(const XML_Document_Node& n)
{
    std::string s = "<" + Narrow(n.GetName()) + " line " + std::to_string(n.Line());
    for (const XML_Document_Node::Attribute& a : n.GetAttributes())
        s += " " + Narrow(*a.name) + "=" + Narrow(a.value);
    s += " text '";
    const XML_Text text = n.Text();
    for (size_t i = 0; i < text.size(); ++i) XmlTest::AppendUnit(s, text[i]);
    s += "'>";
    for (const XML_Document_Node* child : n.GetChildren()) s += Dump(*child);
    return s + "</>";
}

} // namespace

// A UTF-8 document read in blocks goes through Expat's 8-bit build; the document read whole
// through its 16-bit build. The trees, their lines and the log must be the same.
TEST_F(DocumentTest, DocumentReadInBlocksGivesTheTreeAndLogOfTheWholeOne)
{
    using XmlTest::Repeated;
    const std::string decl = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    const std::string four = "\xF0\x9F\x98\x80", three = "\xE2\x82\xAC", two = "\xC3\xA9";
    const std::string cases[] = {
        decl + "<m Name=\"a" + two + "\">\n  <n i=\"1\">" + Repeated("1.5 ", 600) + "</n>\n  <n i='" + three + four +
            "'>" + Repeated("a", 1023) + four + Repeated(two, 900) + "</n>\n</m>",
        decl + "<m>\r\n<n>" + Repeated("x" + three, 700) + "\r\n" + Repeated("7 ", 800) + "</n><![CDATA[" + Repeated(four, 600) +
            "]]>&amp;&#x1F600;</m>",
        "<?xml version=\"1.0\"?>\n<!DOCTYPE m [<!ENTITY e \"" + Repeated("e" + two, 800) + "\">]>\n<m><n>&e;</n>&e;</m>",
        decl + "<m>\n" + Repeated("<n a=\"" + two + "\">t</n>\n", 300) + "</m>",
        decl + "<m><n>" + Repeated("w", 3000) + "</m>",   // mismatched tag
        decl + "<m>" + Repeated(three, 2000) + "<n", // ends early
        decl + "<m>" + Repeated("a", 1500) + "\xC3(</m>", // not UTF-8
        "",                                             // empty: "no element found"
    };
    for (const std::string& doc : cases) {
        std::unique_ptr<XML_Document> whole(Parse(doc));
        const std::vector<std::string> wholeLog = m_lines;
        const std::string wholeTree = whole ? Dump(*whole->GetRoot()) : "none";
        for (const uint32_t block : {16u, 700u, XMLParser2::kReadBlock}) {
            SCOPED_TRACE(doc.substr(0, 80) + "... in blocks of " + std::to_string(block));
            m_lines.clear();
            size_t at = 0;
            std::unique_ptr<XML_Document> blocks(
                ReadXMLDocument(static_cast<uint32_t>(doc.size()), Reader(doc, at), u"Caller", block));
            EXPECT_EQ(blocks ? Dump(*blocks->GetRoot()) : "none", wholeTree);
            EXPECT_EQ(m_lines, wholeLog);
        }
        m_lines.clear();
    }
}
