// Fuzzes XML text through both builder families: the single-builder family (a builder that
// looks at every event, and the builders of the event, animation tree and animation
// conversions with the files they generate) and the document tree built by the node-builder
// family, read whole and a block at a time (the same tree lines). The block parser (Expat's
// 8-bit build for UTF-8) must hand a builder the very events, pieces, positions and log lines of
// the 16-bit tokenizer. Nothing may crash, read or write past its buffers, hang or allocate
// without bound.
#include "processors/animation/ProcessorAnb.h"
#include "processors/animation/ProcessorAni.h"
#include "processors/animation/ProcessorEvt.h"
#include "base/Diagnostics.h"
#include "base/Utilities.h"
#include "xml/XMLDocument.h"
#include "xml/XMLParser.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Touches every event the way the conversions do: names, the attribute map, the innermost
// open element, the text of each piece.
class TouchingBuilder : public XMLParser2::SimpleXMLBuilder {
public:
    TouchingBuilder(const uint8_t* data, size_t size) : SimpleXMLBuilder(data, static_cast<uint32_t>(size)) {}
    void OnStartElement(const VxString& name, const AttributeMap& attributes) override
    {
        m_sum += name.Length() + attributes.Size();
        attributes.ForEach([this](const VxString& n, const VxString& v) { m_sum += n.Length() + v.Length(); });
    }
    void CharacterData(const char16_t* text, int length) override
    {
        if (IsCurrentElement(u"KeyFrame")) m_sum += static_cast<uint32_t>(length);
        for (int i = 0; i < length; ++i) m_sum += text[i];
        XMLBuilderBase::CharacterData(text, length);
    }
    uint64_t m_sum = 0;
};

// Every event with the position a report made in it would name, the text's 16-bit units as
// they are (so that a cut pair shows).
class Recorder : public XMLParser2::XMLBuilderBase {
public:
    explicit Recorder(XMLParser2::IXMLParser* parser) : XMLBuilderBase(parser) {}
    void StartElement(const char16_t* name, const char16_t** attributes) override
    {
        Add(u'<', name, std::char_traits<char16_t>::length(name));
        for (const char16_t** a = attributes; a && a[0]; a += 2) {
            Add(u' ', a[0], std::char_traits<char16_t>::length(a[0]));
            if (a[1]) Add(u'=', a[1], std::char_traits<char16_t>::length(a[1]));
        }
    }
    void EndElement(const char16_t* name) override { Add(u'>', name, std::char_traits<char16_t>::length(name)); }
    void CharacterData(const char16_t* text, int length) override
    {
        Add(u'\'', text, length > 0 ? static_cast<size_t>(length) : 0);
    }
    std::u16string events;

private:
    void Add(char16_t kind, const char16_t* text, size_t n)
    {
        uint32_t line = 0, column = 0;
        uint64_t offset = 0;
        events.push_back(kind);
        events.append(text, n);
        if (CurrentDiagnosticPosition(line, column)) events += u"@" + std::u16string(1, char16_t(line)) + char16_t(column);
        if (CurrentDiagnosticByteOffset(offset)) events += u"#" + std::u16string(1, char16_t(offset)) + char16_t(offset >> 16);
        events.push_back(u'\n');
    }
};

// Every node in document order: its name, line, attributes and text (in 16-bit units, blanks
// as below).
void Content(const XML_Document_Node& node, std::u16string& out)
{
    out += node.Name().View();
    out += char16_t(node.Line());
    out += char16_t(node.Line() >> 16);
    for (const XML_Document_Node::Attribute& a : node.GetAttributes()) {
        out += u' ';
        out += a.name->View();
        out += u'=';
        out += a.value;
    }
    // The text with each run of blanks, tabs and line ends as one blank: the tree trims each
    // piece the tokenizer hands over and joins pieces that meet there with one blank, and a
    // block's end cuts a piece where the whole document has none.
    const XML_Text text = node.Text();
    out += u'\'';
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t c = char16_t(text[i]);
        const bool blank = c == u' ' || c == u'\t' || c == u'\n';
        if (!blank) out += c;
        else if (out.back() != u' ') out += u' ';
    }
    out += u'(';
    for (const XML_Document_Node* child : node.GetChildren()) Content(*child, out);
    out += u')';
}

// What the log says while `parse` runs.
template <class F>
std::u16string LogOf(F&& parse)
{
    std::u16string log;
    VxLog& sink = Utilities::Create().GetLog();
    auto previous = sink.SetLineSink([&](std::u16string_view line) { log += line; });
    parse();
    sink.SetLineSink(std::move(previous));
    return log;
}

// Reads `data` from `at` on, a block at a time.
XMLParser2::BlockReader MemoryReader(const uint8_t* data, size_t size, size_t& at)
{
    return [data, size, &at](void* room, uint32_t n) {
        if (n > size - at) return false;
        std::memcpy(room, data + at, n);
        at += n;
        return true;
    };
}

// The document read in blocks of `block` bytes by the 16-bit tokenizer or the block parser: the
// events and the log.
std::u16string ReadInBlocks(const uint8_t* data, size_t size, uint32_t block, bool blockParser)
{
    std::unique_ptr<XMLParser2::IXMLParser> parser(
        blockParser ? XMLParser2::CreateBlockXMLParser() : XMLParser2::CreateXMLParser(nullptr, static_cast<uint32_t>(size)));
    Recorder recorder(parser.get());
    size_t at = 0;
    bool readFailed = false, parsed = false;
    const std::u16string log = LogOf([&] {
        parsed = parser->ParseInBlocks(static_cast<uint32_t>(size), MemoryReader(data, size, at), readFailed, block);
    });
    return recorder.events + u"|" + log + (parsed ? u"|parsed" : u"|failed") + (readFailed ? u"|read failed" : u"");
}

uint64_t Walk(const XML_Document_Node& node, int depthLeft)
{
    const XML_Text text = node.Text();
    uint64_t sum = node.Name().Length() + text.size() + node.GetAttribute(u"Name").size();
    // Both ends of the stored text, in whichever width the tree kept it.
    if (!text.empty()) sum += text[0] + text[text.size() - 1];
    if (depthLeft == 0) return sum;
    for (const XML_Document_Node* child : node.GetChildren()) sum += Walk(*child, depthLeft - 1);
    return sum;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Utilities::Create().SetNoDialogs(true);
    Utilities::Create().GetLog().SetLineSink([](std::u16string_view) {});
    // The animation builder reports odd attributes on standard output; libFuzzer uses stderr.
    if (!std::freopen("/dev/null", "w", stdout)) return 0;
    return 0;
}

namespace {

void EventsAndTree(const uint8_t* data, size_t size)
{
    {
        std::unique_ptr<XMLParser2::IXMLParser> parser(XMLParser2::CreateXMLParser(data, static_cast<uint32_t>(size)));
        ProcessorEvt::AnimEventBuilder builder(parser.get());
        if (parser->Parse() && builder.IsValid()) {
            VxDynArray<uint8_t> out;
            ProcessorEvt::BuildOutput(builder.GetEvents(), kPlatformX360, out);
        }
    }
    {
        std::unique_ptr<XMLParser2::IXMLParser> parser(XMLParser2::CreateXMLParser(data, static_cast<uint32_t>(size)));
        Animation::AnimationTreeBuilder builder(parser.get());
        if (parser->Parse() && builder.IsValid()) {
            builder.ResolveParents();
            VxDynArray<uint8_t> out;
            builder.BuildOutput(kPlatformPS3, out);
        }
    }
    {
        Kordane::ProcessorAni::Parser parser(XMLParser2::SimpleXMLBuilder::InPlace{}, static_cast<uint32_t>(size));
        void* room = size ? parser.GetInputBuffer() : nullptr;
        if (room) std::memcpy(room, data, size);
        if (parser.Parse()) {
            uint64_t values = 0;
            for (const Kordane::ProcessorAni::AnimationNode& node : parser.nodes) values += node.values.Size();
            volatile uint64_t sink = values;
            (void)sink;
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20)) return 0;
    {
        TouchingBuilder builder(data, size);
        builder.Parse();
        volatile uint64_t sink = builder.m_sum;
        (void)sink;
    }
    EventsAndTree(data, size);
    std::unique_ptr<XML_Document> doc;
    const std::u16string wholeLog =
        LogOf([&] { doc.reset(ParseXMLDocument(data, static_cast<uint32_t>(size), u"ProcessorMmh")); });
    if (doc && doc->GetRoot()) {
        volatile uint64_t sink = Walk(*doc->GetRoot(), 64) + doc->GetRoot()->HasDescendant(u"mesh");
        (void)sink;
    }
    // The same document read in small blocks (their size from the input; a UTF-8 one by the 8-bit
    // tokenizer): the same tree, every node on the same line, the same log.
    size_t at = 0;
    const uint32_t block = 16 + (size ? data[0] % 61 : 0);
    std::unique_ptr<XML_Document> blocks;
    const std::u16string blocksLog = LogOf([&] {
        blocks.reset(ReadXMLDocument(static_cast<uint32_t>(size), MemoryReader(data, size, at), u"ProcessorMmh", block));
    });
    if (static_cast<bool>(doc) != static_cast<bool>(blocks) || wholeLog != blocksLog) __builtin_trap();
    for (const uint32_t tokenizerBlock : {block, static_cast<uint32_t>(size)})
        if (ReadInBlocks(data, size, tokenizerBlock, false) != ReadInBlocks(data, size, tokenizerBlock, true)) __builtin_trap();
    if (doc && doc->GetRoot() && blocks && blocks->GetRoot()) {
        std::u16string whole, pieces;
        Content(*doc->GetRoot(), whole);
        Content(*blocks->GetRoot(), pieces);
        if (whole != pieces) __builtin_trap();
    }
    return 0;
}
