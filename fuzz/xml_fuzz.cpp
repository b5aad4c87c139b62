// Fuzzes XML text through both builder families: the single-builder family (a builder that
// looks at every event, and the builders of the event, animation tree and animation
// conversions with the files they generate) and the document tree built by the node-builder
// family, read whole and a block at a time (the same tree lines). Nothing may crash, read or
// write past its buffers, hang or allocate without bound.
#include "processors/animation/ProcessorAnb.h"
#include "processors/animation/ProcessorAni.h"
#include "processors/animation/ProcessorEvt.h"
#include "base/Utilities.h"
#include "xml/XMLDocument.h"
#include "xml/XMLParser.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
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

// The lines of every node, in document order.
void Lines(const XML_Document_Node& node, std::vector<uint32_t>& out)
{
    out.push_back(node.Line());
    for (const XML_Document_Node* child : node.GetChildren()) Lines(*child, out);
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
    std::unique_ptr<XML_Document> doc(ParseXMLDocument(data, static_cast<uint32_t>(size), u"ProcessorMmh"));
    if (doc && doc->GetRoot()) {
        volatile uint64_t sink = Walk(*doc->GetRoot(), 64) + doc->GetRoot()->HasDescendant(u"mesh");
        (void)sink;
    }
    // The same document read in small blocks (their size from the input): the same tree, and
    // every node on the same line.
    size_t at = 0;
    const uint32_t block = 16 + (size ? data[0] % 61 : 0);
    std::unique_ptr<XML_Document> blocks(ReadXMLDocument(
        static_cast<uint32_t>(size),
        [&](void* room, uint32_t n) {
            if (n > size - at) return false;
            std::memcpy(room, data + at, n);
            at += n;
            return true;
        },
        u"ProcessorMmh", block));
    if (static_cast<bool>(doc) != static_cast<bool>(blocks)) __builtin_trap();
    if (doc && doc->GetRoot() && blocks && blocks->GetRoot()) {
        std::vector<uint32_t> whole, pieces;
        Lines(*doc->GetRoot(), whole);
        Lines(*blocks->GetRoot(), pieces);
        if (whole != pieces) __builtin_trap();
    }
    return 0;
}
