/*
 * Holds the Expat glue that both builder families share (hardening, error logging, whole-buffer
 * and block parsing), plus the IBuilder family. XMLParser owns an Expat handle created with
 * malloc-based allocators. Attach resets that handle and binds an IBuilder, and the handlers
 * forward start, end and text events to it unchanged. XMLBuilderBase attaches itself on
 * construction and turns the events into VxString names, an AttributeMap and a wide string stream
 * for its On hooks. SimpleXMLBuilder parses with a parser owned by SimpleXMLBuilderHelper and
 * tracks open element names to check each end tag.
 */
#include "xml/XMLParser.h"

#include "xml/XMLInternal.h"

#include "base/VxLog.h"
#include "platform/Platform.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <new>
#include <string>

// The lines the log names for this file's reports: fixed numbers, so that an edit elsewhere in the
// file never changes what the log says.
constexpr int kLineTokenizerError = 27;
constexpr int kLineDocumentTooLarge = 34;
constexpr int kLineNoTokenizer = 89;
constexpr int kLineBuildAttributeMap = 146;
constexpr int kLineErrorParsingFile = 217;
constexpr int kLineEndTagNoMatching = 233;

namespace XMLInternal {

void HardenTokenizer(XML_Parser handle)
{
    XML_SetParamEntityParsing(handle, XML_PARAM_ENTITY_PARSING_NEVER);
}

// Builds "Failed to parse XML file: <text>  Line Number: <n>"; a null text is logged as empty.
void LogTokenizerError(const char* errorText, unsigned long line)
{
    VxString message(u"Failed to parse XML file: ");
    message.Append(VxString(errorText ? errorText : "").View());
    message.Append(u"  Line Number: ");
    message.Append(VxString(std::to_string(static_cast<unsigned long long>(line))).View());
    Log(u"XMLParser", kLineTokenizerError, LOG_ERROR, "%s", message);
}

// Reads the error code and line from the handle, so it belongs right after the failing parse call.
void LogTokenizerError(XML_Parser handle)
{
    // Narrow ASCII text in this build.
    LogTokenizerError(XML_ErrorString(XML_GetErrorCode(handle)), static_cast<unsigned long>(XML_GetCurrentLineNumber(handle)));
}

bool DocumentFits(uint32_t length)
{
    // Expat takes lengths as int: with a 32-bit int, 2147483647 bytes pass and 2147483648 are
    // refused with a log.
    if (length <= static_cast<uint32_t>(INT_MAX)) return true;
    Log(u"XMLParser", kLineDocumentTooLarge, LOG_ERROR, "Failed to parse XML file: the document is too large (%u bytes)", length);
    return false;
}

bool ParseWhole(XML_Parser handle, const void* buffer, uint32_t length)
{
    const TokenizerPosition position(handle);
    if (!DocumentFits(length)) return false;
    // A null buffer is parsed as an empty final document, so Expat reports its own error instead
    // of being handed a null pointer with a nonzero length.
    if (!buffer) length = 0;
    if (XML_Parse(handle, static_cast<const char*>(buffer), static_cast<int>(length), 1) == XML_STATUS_OK) return true;
    LogTokenizerError(handle);
    return false;
}

bool ParseInBlocks(XML_Parser handle, uint32_t length, const XMLParser2::BlockReader& read,
                   const XMLParser2::BlockSeen& seen, bool& outReadFailed, uint32_t blockSize)
{
    // Gives FeedBlocks the handle's buffer, its parse with the last-block flag, and its error
    // logging as members.
    struct Wide {
        XML_Parser handle;
        void* GetBuffer(uint32_t n) { return XML_GetBuffer(handle, static_cast<int>(n)); }
        bool ParseBuffer(uint32_t n, bool last)
        {
            // An empty document has no buffer of the tokenizer's: it is told the end without one.
            return (n ? XML_ParseBuffer(handle, static_cast<int>(n), last) : XML_Parse(handle, "", 0, last)) == XML_STATUS_OK;
        }
        void LogError() { LogTokenizerError(handle); }
    } tokenizer{handle};
    const TokenizerPosition position(handle);
    return FeedBlocks(tokenizer, length, read, seen, outReadFailed, blockSize);
}

} // namespace XMLInternal

namespace XMLParser2 {

namespace {

// The engine's allocation functions, handed to the tokenizer.
void* EngineMalloc(size_t size) { return std::malloc(size); }
void* EngineRealloc(void* p, size_t size) { return std::realloc(p, size); }
void EngineFree(void* p) { std::free(p); }
// Plain malloc, realloc and free, handed to XML_ParserCreate_MM so that this family's Expat
// allocations go through them.
const XML_Memory_Handling_Suite kEngineMemory = {EngineMalloc, EngineRealloc, EngineFree};

// The tokenizer's handlers of this family: forward to the builder unchanged.
void XMLCALL OnStart(void* userData, const XML_Char* name, const XML_Char** attributes)
{
    static_cast<IBuilder*>(userData)->StartElement(XMLInternal::Wide(name), XMLInternal::WideList(attributes));
}

void XMLCALL OnEnd(void* userData, const XML_Char* name)
{
    static_cast<IBuilder*>(userData)->EndElement(XMLInternal::Wide(name));
}

void XMLCALL OnText(void* userData, const XML_Char* text, int length)
{
    // The int length is passed on unchecked; XMLBuilderBase::CharacterData treats a non-positive
    // one as empty.
    static_cast<IBuilder*>(userData)->CharacterData(XMLInternal::Wide(text), length);
}

} // namespace

// ---- XMLParser ----

XMLParser::XMLParser(const void* buffer, uint32_t length)
    : m_handle(XML_ParserCreate_MM(nullptr, &kEngineMemory, nullptr)), m_buffer(buffer), m_length(length)
{
    if (m_handle) XMLInternal::HardenTokenizer(m_handle);
}

XMLParser::~XMLParser()
{
    if (m_handle) XML_ParserFree(m_handle);
}

bool XMLParser::Parse()
{
    if (!m_handle) {
        Log(u"XMLParser", kLineNoTokenizer, LOG_ERROR, "%s", u"Failed to parse XML file: no tokenizer");
        return false;
    }
    // In place, GetBuffer has already put the document in Expat's own buffer and capped m_length
    // at INT_MAX, so the cast cannot wrap. Otherwise the caller's buffer goes through ParseWhole.
    if (m_inPlace) {
        const XMLInternal::TokenizerPosition position(m_handle);
        if (XML_ParseBuffer(m_handle, static_cast<int>(m_length), 1) == XML_STATUS_OK) return true;
        XMLInternal::LogTokenizerError(m_handle);
        return false;
    }
    return XMLInternal::ParseWhole(m_handle, m_buffer, m_length);
}

void* XMLParser::GetBuffer(uint32_t length)
{
    if (!m_handle || length > static_cast<uint32_t>(INT_MAX)) return nullptr;
    void* room = XML_GetBuffer(m_handle, static_cast<int>(length));
    if (!room) return nullptr;
    // In-place mode is entered only when Expat supplied the room; m_length becomes the requested
    // size, replacing the constructor's.
    m_inPlace = true;
    m_length = length;
    return room;
}

void XMLParser::Attach(IBuilder* builder)
{
    if (!m_handle) return;
    // XML_ParserReset clears the handlers and readies the handle for a new document, so hardening
    // and the handlers are set again after it.
    XML_ParserReset(m_handle, nullptr);
    XMLInternal::HardenTokenizer(m_handle);
    XML_SetUserData(m_handle, builder);
    XML_SetElementHandler(m_handle, OnStart, OnEnd);
    XML_SetCharacterDataHandler(m_handle, OnText);
}

bool XMLParser::ParseInBlocks(uint32_t length, const BlockReader& read, bool& outReadFailed, uint32_t blockSize)
{
    outReadFailed = false;
    if (!m_handle) {
        Log(u"XMLParser", kLineNoTokenizer, LOG_ERROR, "%s", u"Failed to parse XML file: no tokenizer");
        return false;
    }
    return XMLInternal::ParseInBlocks(m_handle, length, read, {}, outReadFailed, blockSize);
}

IXMLParser* CreateXMLParser(const void* buffer, uint32_t length)
{
    return new (std::nothrow) XMLParser(buffer, length);
}

// ---- XMLBuilderBase ----

XMLBuilderBase::XMLBuilderBase(IXMLParser* parser)
{
    if (!parser) return;
    m_handle = parser->GetHandle();
    parser->Attach(this);
}

void XMLBuilderBase::BuildAttributeMap(const char16_t** attributes, AttributeMap& outMap, const char16_t* source,
                                       int line)
{
    if (!attributes) return;
    // Expat's list is name, value pairs ending in a null: {"id","7","x","1",null} gives two
    // entries. A name without a value asserts and stops, keeping the pairs read so far.
    for (const char16_t** a = attributes; *a; a += 2) {
        if (!a[1]) {
            Assert(source, line, "Attribute strings are supposed to come in pairs (name, value)!");
            break;
        }
        outMap.Set(VxString(a[0]), VxString(a[1]));
    }
}

void XMLBuilderBase::StartElement(const char16_t* name, const char16_t** attributes)
{
    AttributeMap map;
    BuildAttributeMap(attributes, map, u"XMLBuilderBase", kLineBuildAttributeMap);
    OnStartElement(VxString(name), map);
}

void XMLBuilderBase::EndElement(const char16_t* name)
{
    OnEndElement(VxString(name));
}

void XMLBuilderBase::CharacterData(const char16_t* text, int length)
{
    // Expat can split one run of text over several calls, so OnCharacterData may receive it a
    // piece at a time, each piece in a fresh stream.
    const VxString piece(text, length > 0 ? static_cast<uint32_t>(length) : 0u);
    std::wstringstream stream(Platform::Utf16ToWide(piece), std::ios::in | std::ios::out);
    OnCharacterData(stream);
}

void XMLBuilderBase::OnStartElement(const VxString&, const AttributeMap&) {}
void XMLBuilderBase::OnEndElement(const VxString&) {}
void XMLBuilderBase::OnCharacterData(std::wstringstream&) {}

// ---- SimpleXMLBuilderHelper / SimpleXMLBuilder ----

SimpleXMLBuilderHelper::SimpleXMLBuilderHelper(const void* buffer, uint32_t length)
{
    // A null buffer or a zero length creates no parser; Parse then fails and logs.
    if (buffer && length) m_parser = CreateXMLParser(buffer, length);
}

SimpleXMLBuilderHelper::SimpleXMLBuilderHelper(uint32_t inPlaceLength)
{
    // In-place mode: the parser gets no buffer, and the document is written later through
    // GetInputBuffer.
    if (inPlaceLength) m_parser = CreateXMLParser(nullptr, inPlaceLength);
}

SimpleXMLBuilderHelper::~SimpleXMLBuilderHelper()
{
    delete m_parser;
    delete[] m_ownedBuffer;
}

// m_parser must already be set when XMLBuilderBase attaches this builder to it, which needs
// SimpleXMLBuilderHelper to be constructed first.
SimpleXMLBuilder::SimpleXMLBuilder(const void* buffer, uint32_t length)
    : SimpleXMLBuilderHelper(buffer, length), XMLBuilderBase(m_parser)
{
}

SimpleXMLBuilder::SimpleXMLBuilder(InPlace, uint32_t length)
    : SimpleXMLBuilderHelper(length), XMLBuilderBase(m_parser), m_inPlaceLength(length)
{
}

SimpleXMLBuilder::~SimpleXMLBuilder() = default;

void* SimpleXMLBuilder::GetInputBuffer()
{
    // Only the in-place constructor sets m_inPlaceLength; each call asks the parser for room of
    // that size and switches it to in-place parsing.
    if (!m_parser || !m_inPlaceLength) return nullptr;
    return m_parser->GetBuffer(m_inPlaceLength);
}

bool SimpleXMLBuilder::Parse()
{
    if (m_parser && m_parser->Parse()) return true;
    Log(u"SimpleXMLBuilder", kLineErrorParsingFile, LOG_ERROR, "Error parsing file '%s'!", m_fileName);
    return false;
}

void SimpleXMLBuilder::StartElement(const char16_t* name, const char16_t** attributes)
{
    // Pushed before the base hook, so GetCurrentElement inside OnStartElement already names the
    // new element.
    m_openElements.Add(VxString(name));
    XMLBuilderBase::StartElement(name, attributes);
}

void SimpleXMLBuilder::EndElement(const char16_t* name)
{
    // The hook runs before the pop, so during OnEndElement the ending element is still current. A
    // name that does not match the top is logged, and the stack is left as it is.
    XMLBuilderBase::EndElement(name);
    if (!m_openElements.IsEmpty() && m_openElements[m_openElements.Size() - 1] == VxString(name)) {
        m_openElements.RemoveLast();
    } else {
        Log(u"SimpleXMLBuilder", kLineEndTagNoMatching, LOG_ERROR, "End tag ('%s') with no matching start tag!", name);
    }
}

VxString SimpleXMLBuilder::GetCurrentElement() const
{
    if (m_openElements.IsEmpty()) return VxString();
    return m_openElements[m_openElements.Size() - 1];
}

bool SimpleXMLBuilder::IsCurrentElement(std::u16string_view name) const
{
    return !m_openElements.IsEmpty() && m_openElements[m_openElements.Size() - 1].View() == name;
}

} // namespace XMLParser2
