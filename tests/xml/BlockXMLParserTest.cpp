// The block parser against the 16-bit tokenizer (XMLParser): for the same bytes read in the same
// blocks, a builder must get the same events, cut into the same pieces, at the same positions
// (line, column, byte offset), and the log must say the same, whichever tokenizer read them.
#include "xml/BlockXMLParser.h"
#include "xml/XMLParser.h"

#include "base/Diagnostics.h"

#include "XmlTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace XMLParser2;
using XmlTest::Repeated;

namespace {

// 16-bit text as ASCII, every other unit written \uXXXX.
std::string Units(const char16_t* text, size_t n)
{
    std::string out;
    for (size_t i = 0; i < n; ++i) XmlTest::AppendUnit(out, text[i]);
    return out;
}

std::string Units(const char16_t* text) { return Units(text, std::char_traits<char16_t>::length(text)); }

// Every event as a line with the position the reports made in it would name.
class Recorder : public XMLBuilderBase {
public:
    explicit Recorder(IXMLParser* parser) : XMLBuilderBase(parser) {}

    void StartElement(const char16_t* name, const char16_t** attributes) override
    {
        std::string e = "<" + Units(name);
        for (const char16_t** a = attributes; a && a[0]; a += 2) e += " " + Units(a[0]) + "=" + Units(a[1]);
        Add(e + ">");
    }
    void EndElement(const char16_t* name) override { Add("</" + Units(name) + ">"); }
    void CharacterData(const char16_t* text, int length) override
    {
        Add("'" + Units(text, static_cast<size_t>(length)) + "'");
    }

    std::vector<std::string> events;

private:
    void Add(const std::string& e)
    {
        uint32_t line = 0, column = 0;
        uint64_t offset = 0;
        const bool hasPosition = CurrentDiagnosticPosition(line, column);
        const bool hasOffset = CurrentDiagnosticByteOffset(offset);
        events.push_back(e + " @" + (hasPosition ? std::to_string(line) + ":" + std::to_string(column) : "-") + " #" +
                         (hasOffset ? std::to_string(offset) : "-"));
    }
};

struct Outcome {
    bool parsed = false;
    bool readFailed = false;
    bool utf8 = false;
    std::vector<std::string> events;
    std::vector<std::string> log;
};

// Parses `doc` a block of `block` bytes at a time; the reader fails once a read reaches past
// `failAt` bytes.
Outcome Parse(const std::string& doc, uint32_t block, bool blockParser, size_t failAt = std::string::npos)
{
    Outcome out;
    TestSupport::LogLines log;
    std::unique_ptr<IXMLParser> parser(blockParser ? CreateBlockXMLParser()
                                                   : CreateXMLParser(nullptr, static_cast<uint32_t>(doc.size())));
    Recorder recorder(parser.get());
    size_t at = 0;
    out.parsed = parser->ParseInBlocks(
        static_cast<uint32_t>(doc.size()),
        [&](void* room, uint32_t n) {
            if (at + n > failAt) return false;
            std::memcpy(room, doc.data() + at, n);
            at += n;
            return true;
        },
        out.readFailed, block);
    if (blockParser) out.utf8 = static_cast<BlockXMLParser*>(parser.get())->UsedUtf8Tokenizer();
    out.events = recorder.events;
    out.log = log.lines;
    return out;
}

const std::string kDecl = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";
const std::string kFour = "\xF0\x9F\x98\x80"; // U+1F600: two 16-bit characters
const std::string kThree = "\xE2\x82\xAC";    // U+20AC
const std::string kTwo = "\xC3\xA9";          // U+00E9

struct Case {
    const char* what;
    std::string document;
    bool utf8Route; // whether the block parser reads it with the 8-bit tokenizer
};

std::vector<Case> Cases()
{
    return {
        {"short document", kDecl + "<r a=\"1\">x</r>", true},
        {"a line of 3000 ASCII characters", kDecl + "<r>" + Repeated("0123456789", 300) + "</r>", true},
        // The 16-bit build fills 1024 characters: a pair that would start at the 1024th waits.
        {"a pair of surrogates across the piece's end", kDecl + "<r>" + Repeated("a", 1023) + kFour + Repeated("b", 1500) + "</r>", true},
        {"a pair just inside the piece", kDecl + "<r>" + Repeated("a", 1022) + kFour + Repeated("b", 5) + "</r>", true},
        {"two and three byte characters in long lines",
         kDecl + "<r>" + Repeated("x" + kTwo + kThree, 700) + "\n" + Repeated(kThree, 2100) + "</r>", true},
        {"many pairs", kDecl + "<r>" + Repeated(kFour, 1500) + "</r>", true},
        {"text after the root's first line, CRLF line ends",
         kDecl + "<r>\r\n  <c>" + Repeated("1.5 ", 400) + "\r\n" + Repeated("2 ", 900) + "</c>\r\n</r>\r\n", true},
        {"character and entity references in long text",
         kDecl + "<r>" + Repeated("a", 1020) + "&amp;&#x1F600;&#233;" + Repeated("b", 1100) + "&lt;</r>", true},
        {"a CDATA section", kDecl + "<r><![CDATA[" + Repeated("<x>" + kTwo, 600) + "]]>" + Repeated("z", 10) + "</r>", true},
        {"an internal entity's long text",
         "<?xml version=\"1.0\"?>\n<!DOCTYPE r [<!ENTITY e \"" + Repeated("e" + kThree, 900) + "\">]>\n<r>&e;" +
             Repeated("c", 2000) + "</r>",
         true},
        {"attributes with references and wide characters",
         kDecl + "<r n=\"" + kTwo + kFour + "&amp;\" m='" + Repeated(kThree, 1200) + "'><c/><c k=\"&#x41;\"/></r>", true},
        {"a byte-order mark and no declaration", "\xEF\xBB\xBF<r>" + Repeated(kTwo, 1500) + "</r>", true},
        {"no declaration", "<r>" + Repeated("q", 2500) + "</r>", true},
        {"a tag broken in long text", kDecl + "<r>" + Repeated("a", 3000) + "<c " + Repeated("b", 10) + "</r>", true},
        {"a document that ends early", kDecl + "<r><c>" + Repeated("7 ", 2000), true},
        {"a wrong end tag on line 3", kDecl + "<r>\n" + Repeated("w", 1500) + "\n</s>", true},
        {"an invalid byte in text", kDecl + "<r>" + Repeated("a", 1500) + "\xC3(" + "</r>", true},
        {"an empty document", "", false},
        // Other encodings go to the 16-bit tokenizer.
        {"Latin-1", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r>" + Repeated("\xE9", 2500) + "</r>", false},
        {"UTF-16 with a byte-order mark", XmlTest::Utf16WithBom("<r>" + Repeated("u", 2100) + "</r>", false), false},
        {"an unknown encoding", "<?xml version=\"1.0\" encoding=\"UTF8\"?><r/>", false},
    };
}

TEST(BlockXMLParser, GivesTheEventsPiecesPositionsAndLogOfTheSixteenBitTokenizer)
{
    for (const Case& c : Cases()) {
        for (const uint32_t block : {16u, 700u, 4096u, 1u << 20}) {
            SCOPED_TRACE(std::string(c.what) + ", blocks of " + std::to_string(block));
            const Outcome wide = Parse(c.document, block, false);
            const Outcome blocks = Parse(c.document, block, true);
            EXPECT_EQ(blocks.utf8, c.utf8Route && XMLInternal::Utf8Tokenizer::Available());
            EXPECT_EQ(blocks.parsed, wide.parsed);
            EXPECT_EQ(blocks.readFailed, wide.readFailed);
            EXPECT_EQ(blocks.events, wide.events);
            EXPECT_EQ(blocks.log, wide.log);
        }
    }
}

// The comparison above would pass if both tokenizers cut nowhere: the pieces by hand.
TEST(BlockXMLParser, CutsLongTextWhereTheSixteenBitTokenizerDoes)
{
    const std::string doc = kDecl + "<r>" + Repeated("a", 1023) + kFour + Repeated("b", 1500) + "</r>";
    const Outcome out = Parse(doc, 1u << 20, true);
    ASSERT_TRUE(out.parsed);
    ASSERT_EQ(out.events.size(), 5u); // <r>, three pieces, </r>
    // 1023 characters (the pair does not fit), then the pair and 1022 b, then 478 b.
    EXPECT_EQ(out.events[1], "'" + Repeated("a", 1023) + "' @2:4 #42");
    EXPECT_EQ(out.events[2], "'\\uD83D\\uDE00" + Repeated("b", 1022) + "' @2:1027 #1065");
    EXPECT_EQ(out.events[3], "'" + Repeated("b", 478) + "' @2:2050 #2091");
}

TEST(BlockXMLParser, AReadThatFailsEndsTheParseAsForTheSixteenBitTokenizer)
{
    const std::string doc = kDecl + "<r>" + Repeated("<c>1 2 3</c>\n", 400) + "</r>";
    for (const size_t failAt : {size_t{0}, size_t{100}, size_t{3000}}) {
        SCOPED_TRACE("read fails past byte " + std::to_string(failAt));
        const Outcome wide = Parse(doc, 1024, false, failAt);
        const Outcome blocks = Parse(doc, 1024, true, failAt);
        EXPECT_FALSE(blocks.parsed);
        EXPECT_TRUE(blocks.readFailed);
        EXPECT_EQ(blocks.readFailed, wide.readFailed);
        EXPECT_EQ(blocks.events, wide.events);
        EXPECT_EQ(blocks.log, wide.log);
    }
}

// An empty document has no block: the tokenizer is told its end all the same, and says what it
// says of an empty document read whole.
TEST(BlockXMLParser, AnEmptyDocumentHasNoElement)
{
    for (const bool blockParser : {false, true}) {
        const Outcome out = Parse("", 1024, blockParser);
        EXPECT_FALSE(out.parsed);
        EXPECT_FALSE(out.readFailed);
        ASSERT_EQ(out.log.size(), 1u);
        EXPECT_NE(out.log[0].find("ERROR: Failed to parse XML file: no element found  Line Number: 1"), std::string::npos)
            << out.log[0];
    }
}

TEST(BlockXMLParser, ReadsAsUtf8OnlyWhatExpatReadsAsUtf8)
{
    struct Sniff {
        std::string first;
        bool utf8;
    };
    const std::vector<Sniff> cases = {
        {"<?xml version=\"1.0\"?><r/>", true},
        {"<?xml version='1.0' encoding='utf-8'?><r/>", true},
        {"\xEF\xBB\xBF<?xml version=\"1.0\" encoding = \"UTF-8\" standalone='yes'?>", true},
        {"<r/>", true},
        {"\n<r/>", true},
        {"<r>", false}, // too short to tell
        {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>", false},
        {"<?xml version=\"1.0\" encoding=\"UTF-16\"?>", false},
        {"<?xml version=\"1.0\" encoding=\"UTF8\"?>", false},
        {"<?xml version=\"1.0\" encoding=UTF-8?>", false},
        {"<?xml version=\"1.0\" encoding=\"UTF-8'?>", false},
        {std::string("\xFF\xFE<\0?\0", 6), false},
        {std::string("\xFE\xFF\0<\0?", 6), false},
        {std::string("<\0?\0x\0", 6), false},
        {std::string("\0<\0?\0x", 6), false},
        {"<?xml version=\"1.0\"" + std::string(600, ' ') + "?>", false}, // the end is not within the bytes
        {"<?xml-stylesheet href='a'?><r/>", false},
        {"<?xml version=\"1.0\" standalone='encoding'?>", false},
    };
    for (const Sniff& s : cases) {
        SCOPED_TRACE(s.first);
        const size_t n = std::min(s.first.size(), BlockXMLParser::kSniffBytes);
        EXPECT_EQ(BlockXMLParser::ReadsAsUtf8(reinterpret_cast<const uint8_t*>(s.first.data()), n), s.utf8);
    }
}

TEST(BlockXMLParser, ParseReadsItsBufferAsOneBlock)
{
    const std::string doc = kDecl + "<r>" + Repeated(kTwo, 1500) + "</r>";
    std::unique_ptr<IXMLParser> blocks(CreateBlockXMLParser(doc.data(), static_cast<uint32_t>(doc.size())));
    std::unique_ptr<IXMLParser> wide(CreateXMLParser(doc.data(), static_cast<uint32_t>(doc.size())));
    Recorder fromBlocks(blocks.get()), fromWide(wide.get());
    ASSERT_TRUE(blocks->Parse());
    ASSERT_TRUE(wide->Parse());
    EXPECT_EQ(fromBlocks.events, fromWide.events);
    EXPECT_EQ(fromBlocks.events.size(), 4u); // <r>, 1024 and 476 characters, </r>
}

} // namespace
