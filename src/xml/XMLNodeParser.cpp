/*
 * Drives a stack of XMLNodeBuilder objects from tokenizer events. A start tag asks the entries,
 * innermost first, for a child builder and pushes the answer, which is null when no entry knew the
 * element. An end tag pops the top, calls its EndElement and offers it to the entries below; it is
 * deleted unless an accepting entry keeps it. Text goes to the top entry alone. Begin starts every
 * parse path: it installs the Expat handlers with this object as user data and pushes the root.
 */
#include "xml/XMLNodeParser.h"

#include "xml/BlockXMLParser.h"
#include "xml/Utf8Tokenizer.h"
#include "xml/XMLInternal.h"

#include "base/VxLog.h"

#include <climits>
#include <cstring>
#include <new>

namespace {
// Lines of the reports in the log, fixed so that edits of this file do not move them.
constexpr int kLineTextTooLong = 53;
constexpr int kLineTextAllocation = 58;
constexpr int kLineNoTokenizer = 117;
constexpr int kLineStackLeftOver = 124;
constexpr int kLineNodeAttributes = 165;
constexpr int kLineUnknownNode = 171;
constexpr int kLineOrphan = 202;
} // namespace

namespace XMLParser3000 {

namespace {

// Set by every constructor and cleared by every destructor; while it is false, the three handlers
// return before touching their user data.
bool g_nodeParserAlive = false;

} // namespace

// ---- XMLNodeBuilder ----

XMLNodeBuilder::~XMLNodeBuilder() = default;

void XMLNodeBuilder::SetAttributes(const AttributeMap&) {}

XMLNodeBuilder* XMLNodeBuilder::CreateChildFromList(const char16_t*, const char16_t**)
{
    return nullptr;
}

XMLNodeBuilder* XMLNodeBuilder::CreateChild(const char16_t*, const AttributeMap&)
{
    return nullptr;
}

// Default: refuses every child and asks for its deletion, so EndHandler offers the child to the
// next entry down.
bool XMLNodeBuilder::AddChild(const char16_t*, XMLNodeBuilder*, bool* deleteChild)
{
    if (deleteChild) *deleteChild = true;
    return false;
}

void XMLNodeBuilder::CharacterData(const char16_t* text, uint32_t length)
{
    // Twice what the text and its terminator need.
    constexpr GrowableText::Growth kGrowth{1, 0};
    switch (m_text.Append(text, length, kGrowth)) {
    case GrowableText::AppendResult::Appended:
        break;
    case GrowableText::AppendResult::TooLong:
        Log(u"XMLParser", kLineTextTooLong, LOG_ERROR, "Element text too long (%u characters)", m_text.Length());
        break;
    case GrowableText::AppendResult::NoMemory:
        // The logged figure is the capacity the growth would have asked for, summed in 64 bits so
        // that a gathered length near the 32-bit limit plus the piece cannot wrap.
        Log(u"XMLParser", kLineTextAllocation, LOG_ERROR, "Couldn't allocate element text (%u characters)",
            static_cast<uint32_t>(GrowableText::GrownCapacity(uint64_t{m_text.Length()} + length, kGrowth)));
        break;
    }
}

void XMLNodeBuilder::EndElement(const char16_t*) {}

void XMLNodeBuilder::ClearText()
{
    m_text.Clear();
}

// ---- XMLNodeParser ----

struct NodeParserHandlers {
    static void XMLCALL Start(void* userData, const XML_Char* name, const XML_Char** attributes)
    {
        XMLNodeParser::StartHandler(userData, XMLInternal::Wide(name), XMLInternal::WideList(attributes));
    }
    static void XMLCALL End(void* userData, const XML_Char* name)
    {
        XMLNodeParser::EndHandler(userData, XMLInternal::Wide(name));
    }
    static void XMLCALL Text(void* userData, const XML_Char* text, int length)
    {
        XMLNodeParser::TextHandler(userData, XMLInternal::Wide(text), length);
    }
};

XMLNodeParser::XMLNodeParser() : m_handle(XML_ParserCreate(nullptr))
{
    if (m_handle) XMLInternal::HardenTokenizer(m_handle);
    g_nodeParserAlive = true;
}

XMLNodeParser::~XMLNodeParser()
{
    if (m_handle) XML_ParserFree(m_handle);
    g_nodeParserAlive = false;
}

// Asks whichever tokenizer is producing events: the 8-bit one while m_utf8 is set, else Expat. A
// failed query leaves the previous offset in place.
void XMLNodeParser::NoteEvent()
{
    if (m_utf8) {
        uint64_t at = 0;
        if (m_utf8->CurrentByteOffset(at)) m_lastEvent = at;
        return;
    }
    const XML_Index at = XML_GetCurrentByteIndex(m_handle);
    if (at >= 0) m_lastEvent = static_cast<uint64_t>(at);
}

// With XML_FALSE, Expat's stop is not resumable: the running parse call returns an error status
// and the parse fails.
void XMLNodeParser::StopTokenizer()
{
    if (m_utf8) m_utf8->Stop();
    else XML_StopParser(m_handle, XML_FALSE);
}

bool XMLNodeParser::IsAlive()
{
    return g_nodeParserAlive;
}

bool XMLNodeParser::Begin(XMLNodeBuilder* rootBuilder)
{
    if (!m_handle) {
        Log(u"XMLParser", kLineNoTokenizer, LOG_ERROR, "%s", u"Failed to parse XML file: no tokenizer");
        return false;
    }
    XML_SetElementHandler(m_handle, NodeParserHandlers::Start, NodeParserHandlers::End);
    XML_SetCharacterDataHandler(m_handle, NodeParserHandlers::Text);
    XML_SetUserData(m_handle, this);
    // The root is pushed on top of whatever is left; a non-empty stack is only warned about, not
    // cleared.
    if (!m_stack.IsEmpty())
        Log(u"XMLParser", kLineStackLeftOver, LOG_WARNING,
            "Parsing an XML file with nodes still on the builder stack. Has the builder been reset...?");
    m_stack.Add(rootBuilder);
    return true;
}

bool XMLNodeParser::Parse(const void* buffer, uint32_t length, XMLNodeBuilder* rootBuilder)
{
    return Begin(rootBuilder) && XMLInternal::ParseWhole(m_handle, buffer, length);
}

void* XMLNodeParser::GetBuffer(uint32_t length)
{
    // Expat counts in int, so a length above INT_MAX gets null rather than wrapping to a negative
    // count.
    if (!m_handle || length > static_cast<uint32_t>(INT_MAX)) return nullptr;
    return XML_GetBuffer(m_handle, static_cast<int>(length));
}

bool XMLNodeParser::ParseBuffer(uint32_t length, XMLNodeBuilder* rootBuilder)
{
    if (!Begin(rootBuilder)) return false;
    // ParseWhole is reached here only for its size check, which fails and logs before Expat sees
    // the null buffer.
    if (length > static_cast<uint32_t>(INT_MAX)) return XMLInternal::ParseWhole(m_handle, nullptr, length); // logs the size
    // Kept in scope over the parse so that diagnostics raised inside builders can report Expat's
    // current line and column.
    const XMLInternal::TokenizerPosition position(m_handle);
    if (XML_ParseBuffer(m_handle, static_cast<int>(length), 1) == XML_STATUS_OK) return true;
    XMLInternal::LogTokenizerError(m_handle);
    return false;
}

void XMLNodeParser::StartHandler(void* userData, const char16_t* name, const char16_t** attributes)
{
    if (!g_nodeParserAlive) return;
    XMLNodeParser& self = *static_cast<XMLNodeParser*>(userData);
    self.NoteEvent();
    AttributeMap map;
    bool mapBuilt = false; // only for a builder that asks for the map

    XMLNodeBuilder* child = nullptr;
    // Walks from the top down, skipping null entries (elements no builder knew), so an unknown
    // element's children are asked of its nearest known ancestor. Example: with the stack [root,
    // A, null], A is asked, then root if A answers null.
    for (uint32_t i = self.m_stack.Size(); i-- > 0;) {
        XMLNodeBuilder* entry = self.m_stack[i];
        if (!entry) continue;
        if (entry->TakesAttributeList()) {
            child = entry->CreateChildFromList(name, attributes);
        } else {
            // The map is built at most once per tag and shared by every map-taking entry that is
            // asked.
            if (!mapBuilt) XMLParser2::XMLBuilderBase::BuildAttributeMap(attributes, map, u"XMLParser", kLineNodeAttributes);
            mapBuilt = true;
            child = entry->CreateChild(name, map);
        }
        if (child) break;
    }
    if (!child) Log(u"XMLParser", kLineUnknownNode, LOG_ERROR, "Unknown node in the XML file:%s", name);
    // A null is pushed for an unknown element too, so its end tag pops exactly one entry and the
    // stack keeps one entry per open element.
    self.m_stack.Add(child);
    if (child && child->StopsParsing()) self.StopTokenizer();
}

void XMLNodeParser::EndHandler(void* userData, const char16_t* name)
{
    if (!g_nodeParserAlive) return;
    XMLNodeParser& self = *static_cast<XMLNodeParser*>(userData);
    self.NoteEvent();
    if (self.m_stack.IsEmpty()) return;
    XMLNodeBuilder* top = self.m_stack[self.m_stack.Size() - 1];
    self.m_stack.RemoveLast();
    // A null top marks an unknown element: there is no builder to finish or offer.
    if (!top) return;
    top->EndElement(name);

    bool accepted = false;
    bool acceptorWantsDelete = false;
    for (uint32_t i = self.m_stack.Size(); i-- > 0;) {
        XMLNodeBuilder* entry = self.m_stack[i];
        bool deleteChild = false;
        // An entry whose element no builder knew takes the child over silently: the
        // builder that created it (an ancestor) already holds it.
        if (!entry || entry->AddChild(name, top, &deleteChild)) {
            accepted = true;
            acceptorWantsDelete = deleteChild;
            break;
        }
    }
    // Nobody holds a builder that no entry accepted, so it is always deleted; an accepting
    // entry keeps it unless it asked for the deletion.
    if (!accepted || acceptorWantsDelete) delete top;
    // name is the tokenizer's string, not the deleted builder's, so it is still valid after the
    // delete.
    if (!accepted) Log(u"XMLParser", kLineOrphan, LOG_ERROR, "XML file contains an orphaned node:%s", name);
}

void XMLNodeParser::TextHandler(void* userData, const char16_t* text, int length)
{
    if (!g_nodeParserAlive || length <= 0) return;
    XMLNodeParser& self = *static_cast<XMLNodeParser*>(userData);
    self.NoteEvent();
    // Text goes only to the innermost entry; inside an unknown element (null top) it is dropped,
    // not passed to an ancestor.
    if (self.m_stack.IsEmpty()) return;
    XMLNodeBuilder* top = self.m_stack[self.m_stack.Size() - 1];
    if (!top) return;
    top->CharacterData(text, static_cast<uint32_t>(length));
    // Checked after the append, so a builder can refuse the document on the text it just received.
    if (top->StopsParsing()) self.StopTokenizer();
}

bool XMLNodeParser::ParseInBlocks(uint32_t length, const XMLParser2::BlockReader& read,
                                  const XMLParser2::BlockSeen& seen, XMLNodeBuilder* rootBuilder, bool& outReadFailed,
                                  uint32_t blockSize)
{
    // Cleared first so that a false return from Begin or from the tokenizer is never read as a
    // read failure.
    outReadFailed = false;
    if (!Begin(rootBuilder)) return false;
    XMLParser2::BlockReader rest;
    bool utf8 = false;
    // ChooseTokenizer decides whether the document is UTF-8 and yields rest, the reader that every
    // path below uses instead of read; its failure counts as a read failure.
    if (!XMLParser2::BlockXMLParser::ChooseTokenizer(length, read, rest, utf8)) {
        outReadFailed = true;
        return false;
    }
    if (utf8) {
        // A UTF-8 document through the 8-bit tokenizer, which hands this family's handlers the
        // events the 16-bit one would.
        struct Events final : XMLParser2::IBuilder {
            XMLNodeParser* parser;
            explicit Events(XMLNodeParser* p) : parser(p) {}
            void StartElement(const char16_t* name, const char16_t** attributes) override { StartHandler(parser, name, attributes); }
            void EndElement(const char16_t* name) override { EndHandler(parser, name); }
            void CharacterData(const char16_t* text, int length) override { TextHandler(parser, text, length); }
        } events(this);
        XMLInternal::Utf8Tokenizer tokenizer;
        // If the 8-bit tokenizer could not be set up, the UTF-8 document goes through Expat below
        // instead.
        if (tokenizer.IsValid()) {
            tokenizer.Attach(&events);
            // Using resets m_utf8 to null on every exit from this block, so NoteEvent and
            // StopTokenizer fall back to Expat before the local tokenizer is destroyed.
            struct Using {
                XMLInternal::Utf8Tokenizer*& current;
                ~Using() { current = nullptr; }
            } using8{m_utf8 = &tokenizer};
            return tokenizer.ParseInBlocks(length, rest, seen, outReadFailed, blockSize);
        }
    }
    return XMLInternal::ParseInBlocks(m_handle, length, rest, seen, outReadFailed, blockSize);
}

} // namespace XMLParser3000
