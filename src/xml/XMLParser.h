// The event-driven XML family: one builder receives every event of a whole document.
//
// The tokenizer is Expat built for UTF-16 (libexpatw), so every name, attribute and piece of
// character data arrives as 16-bit text; the input is the file's raw bytes in whatever
// encoding the document declares (UTF-8 by default, UTF-16 with a byte-order mark).
//
// Calling order:
//   1. load the file into memory;
//   2. construct the builder (a SimpleXMLBuilder subclass from buffer and length, or an
//      XMLBuilderBase subclass given a parser from CreateXMLParser): the builder resets the
//      tokenizer and installs itself as its handlers;
//   3. Parse: every event arrives during this call;
//   4. read the builder's results and destroy it.
//
// Expat's own protections stay on (entity-expansion limits); no external entity, external
// DTD subset or parameter entity is ever loaded.
#pragma once

#include "base/VxContainers.h"
#include "base/VxString.h"

#include <cstdint>
#include <functional>
#include <sstream>

// Expat's handle type, declared the way expat.h declares it (so this header does not need it).
struct XML_ParserStruct;
typedef struct XML_ParserStruct* XML_Parser;

// The attributes of one start tag, name to value; iteration order is the map's, not the
// document's. Lives only for the duration of the start-tag event.
using AttributeMap = VxHashMap<VxString, VxString>;

namespace XMLParser2 {

// Reading a document a block at a time: `read(room, bytes)` puts the document's next `bytes`
// bytes at `room` (the tokenizer's own buffer) and returns false when it cannot. The whole
// document is never held: the tokenizer keeps one block and the token it cut, if any.
using BlockReader = std::function<bool(void* room, uint32_t bytes)>;
constexpr uint32_t kReadBlock = 1u << 20; // bytes
// Seen after the tokenizer parsed the block of `n` bytes at `room` (document bytes
// [from, from + n)); `last` for the document's last block.
using BlockSeen = std::function<void(const uint8_t* room, uint64_t from, uint32_t n, bool last)>;

class IBuilder;

class IXMLParser {
public:
    virtual ~IXMLParser() = default;
    // Feeds the whole document to the tokenizer; false (after logging the tokenizer's error
    // with its line number) when the document is not well-formed.
    virtual bool Parse() = 0;
    virtual XML_Parser GetHandle() = 0;
    // Makes `builder` the receiver of every event (resets the tokenizer first).
    virtual void Attach(IBuilder* builder) = 0;
    // For callers that read the document straight into the tokenizer's own buffer instead of
    // handing over a buffer of their own (saves one copy of a large input): returns room for
    // `length` bytes, or null when the tokenizer could not allocate it. Call it after the
    // builder is attached (attaching resets the tokenizer); Parse then parses those bytes.
    virtual void* GetBuffer(uint32_t length) = 0;
    // Parses a document of `length` bytes read through `read` a block of `blockSize` bytes at
    // a time (at least 16), instead of Parse, after the builder is attached. False after the
    // tokenizer's error, or without a message of its own (and `outReadFailed` set) when `read`
    // failed.
    virtual bool ParseInBlocks(uint32_t length, const BlockReader& read, bool& outReadFailed,
                               uint32_t blockSize = kReadBlock) = 0;
};

// The tokenizer over one document in memory. The tokenizer handle is created with the
// engine's memory functions, no encoding override and no namespace processing.
class XMLParser final : public IXMLParser {
public:
    // `buffer` is not owned and must outlive the parser.
    XMLParser(const void* buffer, uint32_t length);
    ~XMLParser() override;
    XMLParser(const XMLParser&) = delete;
    XMLParser& operator=(const XMLParser&) = delete;

    bool Parse() override;
    XML_Parser GetHandle() override { return m_handle; }
    void Attach(IBuilder* builder) override;
    void* GetBuffer(uint32_t length) override;
    bool ParseInBlocks(uint32_t length, const BlockReader& read, bool& outReadFailed,
                       uint32_t blockSize = kReadBlock) override;

private:
    XML_Parser m_handle;  // owned: freed with XML_ParserFree
    const void* m_buffer; // the document's bytes (not owned)
    uint32_t m_length;    // bytes
    bool m_inPlace = false;
};

// A parser over `buffer` (not owned, must outlive the parser) of `length` bytes; delete it
// through IXMLParser. Null only when allocation fails.
IXMLParser* CreateXMLParser(const void* buffer, uint32_t length);

// A parser for a document read a block at a time (ParseInBlocks), for builders that never use
// the tokenizer's handle (GetHandle is null). A UTF-8 document goes through Expat's 8-bit build,
// which tokenizes such text about twice as fast because it hands it on without making every
// character 16 bits first; this parser then makes the 16-bit events itself, the same events in
// the same pieces at the same positions as XMLParser's. A document in any other encoding goes
// through XMLParser. Parse reads `buffer` (not owned; may be null for ParseInBlocks only);
// GetBuffer is not offered (null). Null only when allocation fails.
IXMLParser* CreateBlockXMLParser(const void* buffer = nullptr, uint32_t length = 0);

class IBuilder {
public:
    virtual ~IBuilder() = default;
    // `attributes`: null-terminated list of alternating names and values.
    virtual void StartElement(const char16_t* name, const char16_t** attributes) = 0;
    virtual void EndElement(const char16_t* name) = 0;
    // A piece of character data, not terminated, `length` characters. One element's text may
    // arrive in several pieces (the tokenizer splits at line ends and entity references).
    virtual void CharacterData(const char16_t* text, int length) = 0;
    // From the 8-bit tokenizer (see CreateBlockXMLParser): a run of text as UTF-8, `length`
    // bytes, offered before it is made 16-bit and cut into CharacterData's pieces (line ends and
    // what references stand for come as runs of their own). True when the builder took it, and
    // then CharacterData does not see it. Only text whose taking can make no report may be
    // taken (a report would lack its piece's position), by a builder to which it does not matter
    // where its text is cut. Default: not taken.
    virtual bool CharacterDataUtf8(const char* /*text*/, size_t /*length*/) { return false; }
};

class XMLBuilderBase : public IBuilder {
public:
    // Given a parser: resets its tokenizer and installs this builder's handlers. Given null:
    // keeps a null handle and installs nothing.
    explicit XMLBuilderBase(IXMLParser* parser);

    void StartElement(const char16_t* name, const char16_t** attributes) override;
    void EndElement(const char16_t* name) override;
    void CharacterData(const char16_t* text, int length) override;

    virtual void OnStartElement(const VxString& name, const AttributeMap& attributes);
    virtual void OnEndElement(const VxString& name);
    // The piece of text as a wide stream (wchar_t: UTF-16 pairs joined), open for reading.
    virtual void OnCharacterData(std::wstringstream& text);

    // The attribute list as a map; a name without a value raises the assertion of `source`.
    static void BuildAttributeMap(const char16_t** attributes, AttributeMap& outMap, const char16_t* source,
                                  int line);

protected:
    XML_Parser m_handle = nullptr;
};

// Owns the file's bytes (when the derived builder loaded them) and the parser, so that both
// exist before the XMLBuilderBase part attaches to the parser.
class SimpleXMLBuilderHelper {
public:
    SimpleXMLBuilderHelper(const void* buffer, uint32_t length);
    // A parser whose document is read into the tokenizer's own buffer (IXMLParser::GetBuffer).
    explicit SimpleXMLBuilderHelper(uint32_t inPlaceLength);
    virtual ~SimpleXMLBuilderHelper();
    SimpleXMLBuilderHelper(const SimpleXMLBuilderHelper&) = delete;
    SimpleXMLBuilderHelper& operator=(const SimpleXMLBuilderHelper&) = delete;

protected:
    uint8_t* m_ownedBuffer = nullptr; // freed with delete[] when a derived builder sets it
    VxDynArray<VxString> m_unused;
    IXMLParser* m_parser = nullptr;
};

class SimpleXMLBuilder : private SimpleXMLBuilderHelper, public XMLBuilderBase {
public:
    // The buffer is not copied and must outlive Parse. A builder made with a null buffer or a
    // zero length has no parser, and its Parse fails.
    SimpleXMLBuilder(const void* buffer, uint32_t length);
    // A builder whose document of `length` bytes is read straight into the tokenizer's own
    // buffer: fill GetInputBuffer() with the bytes, then Parse. Saves one copy of the input.
    struct InPlace {};
    SimpleXMLBuilder(InPlace, uint32_t length);
    ~SimpleXMLBuilder() override;

    // Room for the document's bytes (InPlace builders only); null when it cannot be had.
    void* GetInputBuffer();

    virtual bool Parse();

    void StartElement(const char16_t* name, const char16_t** attributes) override;
    void EndElement(const char16_t* name) override;

    // The innermost open element's name; empty outside every element.
    VxString GetCurrentElement() const;
    // Cheaper form of the same question: is the innermost open element exactly `name`?
    bool IsCurrentElement(std::u16string_view name) const;

    void SetFileName(const VxString& name) { m_fileName = name; }
    const VxString& GetFileName() const { return m_fileName; }

protected:
    VxString m_fileName;
    VxDynArray<VxString> m_openElements; // innermost last
    uint32_t m_inPlaceLength = 0;
};

} // namespace XMLParser2
