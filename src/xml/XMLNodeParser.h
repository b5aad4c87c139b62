// The node-builder XML family: a stack of builders, one per open element.
//
// For each start tag the parser asks the builders on its stack, innermost first, for a
// builder of the new element (CreateChild); an ancestor may answer for an element its own
// child did not know. When the element ends, its builder is offered to the remaining
// entries, innermost first (AddChild), and deleted unless one of them keeps it.
#pragma once

#include "xml/XMLParser.h"

#include "base/GrowableText.h"
#include "base/VxContainers.h"
#include "base/VxString.h"

#include <cstdint>

namespace XMLInternal {
class Utf8Tokenizer;
}

namespace XMLParser3000 {

class XMLNodeBuilder {
public:
    XMLNodeBuilder() = default;
    virtual ~XMLNodeBuilder();
    XMLNodeBuilder(const XMLNodeBuilder&) = delete;
    XMLNodeBuilder& operator=(const XMLNodeBuilder&) = delete;

    // Called by whichever builder creates this one, never by the parser.
    virtual void SetAttributes(const AttributeMap& attributes);
    // The builder for a child element, or null when this builder does not know it.
    virtual XMLNodeBuilder* CreateChild(const char16_t* name, const AttributeMap& attributes);
    // A builder that reads the tokenizer's attribute list itself (name, value, ..., null)
    // answers true and is asked through CreateChildFromList instead: no map is built for it.
    virtual bool TakesAttributeList() const { return false; }
    virtual XMLNodeBuilder* CreateChildFromList(const char16_t* name, const char16_t** attributes);
    // Offered a finished child; true when this builder accepts it. *deleteChild true asks the
    // parser to delete the child (the default: not accepted, delete).
    virtual bool AddChild(const char16_t* name, XMLNodeBuilder* child, bool* deleteChild);
    // Default: appends the piece to the text buffer, which stays null-terminated.
    virtual void CharacterData(const char16_t* text, uint32_t length);
    // Called on the builder of the element that ends, before it is offered to its parent.
    virtual void EndElement(const char16_t* name);
    // True when the parse must end here (the builder refused the document): the tokenizer stops
    // and the parse fails.
    virtual bool StopsParsing() const { return false; }

    // The text gathered by the default CharacterData (never null).
    const char16_t* GetText() const { return m_text.Data() ? m_text.Data() : u""; }
    uint32_t GetTextLength() const { return m_text.Length(); }

protected:
    // Forgets the gathered text (keeps the buffer for reuse).
    void ClearText();

    GrowableText m_text;
};

class XMLNodeParser {
public:
    XMLNodeParser();
    ~XMLNodeParser();
    XMLNodeParser(const XMLNodeParser&) = delete;
    XMLNodeParser& operator=(const XMLNodeParser&) = delete;

    // Parses the whole buffer in one call. The caller keeps ownership of rootBuilder, which
    // stays at the bottom of the stack. False (after logging the tokenizer's error) when the
    // document is not well-formed; the stack is then left as it was.
    bool Parse(const void* buffer, uint32_t length, XMLNodeBuilder* rootBuilder);
    // Room for a whole document of `length` bytes in the tokenizer's own buffer (null when it
    // cannot be had); ParseBuffer then parses what was put there, without a second copy.
    void* GetBuffer(uint32_t length);
    bool ParseBuffer(uint32_t length, XMLNodeBuilder* rootBuilder);
    // A document of `length` bytes read a block at a time (see XMLParser2::BlockReader and
    // BlockSeen); false after the tokenizer's error, or with `outReadFailed` set when `read` failed.
    bool ParseInBlocks(uint32_t length, const XMLParser2::BlockReader& read, const XMLParser2::BlockSeen& seen,
                       XMLNodeBuilder* rootBuilder, bool& outReadFailed, uint32_t blockSize = XMLParser2::kReadBlock);

    // The byte offset of the start of the last event handed to a builder (0 before any): every
    // later event begins after it.
    uint64_t LastEventOffset() const { return m_lastEvent; }

    // The builder stack, innermost last (entries may be null).
    const VxDynArray<XMLNodeBuilder*>& GetStack() const { return m_stack; }

    // Whether an XMLNodeParser exists: the handlers of this family do nothing otherwise.
    static bool IsAlive();

private:
    static void StartHandler(void* userData, const char16_t* name, const char16_t** attributes);
    static void EndHandler(void* userData, const char16_t* name);
    static void TextHandler(void* userData, const char16_t* text, int length);
    friend struct NodeParserHandlers;

    bool Begin(XMLNodeBuilder* rootBuilder); // false (logged) without a tokenizer

    void NoteEvent();
    void StopTokenizer();

    XML_Parser m_handle = nullptr;
    // The 8-bit tokenizer while it reads a UTF-8 document a block at a time (null otherwise).
    XMLInternal::Utf8Tokenizer* m_utf8 = nullptr;
    VxDynArray<XMLNodeBuilder*> m_stack;
    uint64_t m_lastEvent = 0;
};

} // namespace XMLParser3000
