// The in-memory XML tree: every element of a document becomes an XML_Document_Node with its
// name, attributes, normalised text and children. Built with the node-builder parser.
#pragma once

#include "xml/XMLNodeParser.h"

#include "base/VxContainers.h"
#include "base/VxString.h"
#include "base/Diagnostics.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string_view>

class XML_Document_Storage;

// An element's text as the document keeps it: in 8-bit units when every character of it is
// below U+0100 (each unit one character, U+0000..U+00FF), in 16-bit units otherwise.
class XML_Text {
public:
    XML_Text() = default;
    explicit XML_Text(std::string_view narrow) : m_data(narrow.data()), m_length(narrow.size()) {}
    explicit XML_Text(std::u16string_view wide) : m_data(wide.data()), m_length(wide.size()), m_isWide(true) {}

    // True when the text is kept in 8-bit units.
    bool IsNarrow() const { return !m_isWide; }
    size_t size() const { return m_length; }
    bool empty() const { return m_length == 0; }
    // The character at `index` (< size()).
    char16_t operator[](size_t index) const
    {
        return m_isWide ? Wide()[index] : static_cast<char16_t>(static_cast<unsigned char>(Narrow()[index]));
    }
    // Calls f with the text as a std::string_view or a std::u16string_view, as it is kept.
    template <typename F>
    decltype(auto) Visit(F&& f) const
    {
        return m_isWide ? f(std::u16string_view(Wide(), m_length)) : f(std::string_view(Narrow(), m_length));
    }
    // A copy in 16-bit units.
    std::u16string Widen() const
    {
        if (m_isWide) return std::u16string(Wide(), m_length);
        std::u16string wide(m_length, u'\0');
        for (size_t i = 0; i < m_length; ++i) wide[i] = static_cast<unsigned char>(Narrow()[i]);
        return wide;
    }

private:
    const char* Narrow() const { return static_cast<const char*>(m_data); }
    const char16_t* Wide() const { return static_cast<const char16_t*>(m_data); }

    const void* m_data = nullptr;
    size_t m_length = 0;
    bool m_isWide = false;
};

class XML_Document_Node : public XMLParser3000::XMLNodeBuilder {
public:
    struct Attribute {
        const VxString* name; // shared by every attribute of that name in the document
        std::u16string_view value; // stored with the document's texts
    };
    // A node's attributes: one run of slots in the document's storage.
    class Attributes {
    public:
        Attributes(const Attribute* items, uint32_t count) : m_items(items), m_count(count) {}
        uint32_t Size() const { return m_count; }
        bool IsEmpty() const { return m_count == 0; }
        const Attribute& operator[](uint32_t index) const { return m_items[index]; }
        const Attribute* begin() const { return m_items; }
        const Attribute* end() const { return m_items + m_count; }

    private:
        const Attribute* m_items;
        uint32_t m_count;
    };

    // Every node of a document lives in the document's storage, which also keeps one copy of
    // each element and attribute name.
    explicit XML_Document_Node(XML_Document_Storage& storage);
    ~XML_Document_Node() override = default; // the storage frees the children

    // One (name, value) pair per entry, in the map's iteration order.
    void SetAttributes(const AttributeMap& attributes) override;
    // Every element name is accepted: a new child node, appended to the children.
    XMLParser3000::XMLNodeBuilder* CreateChild(const char16_t* name, const AttributeMap& attributes) override;
    // The same from the tokenizer's list (name, value, ..., null), in document order.
    bool TakesAttributeList() const override { return true; }
    XMLParser3000::XMLNodeBuilder* CreateChildFromList(const char16_t* name, const char16_t** attributes) override;
    // The child is already in the children array: keep it.
    bool AddChild(const char16_t* name, XMLParser3000::XMLNodeBuilder* child, bool* deleteChild) override;
    // Trims the piece of blanks, tabs and line feeds at both ends and, when something is
    // left, appends it (after one blank when the text is not empty).
    void CharacterData(const char16_t* text, uint32_t length) override;
    // The text and the children gathered while the element was open are stored for good.
    void EndElement(const char16_t* name) override;
    // The document went past what its tree may cost (see ParseXMLDocument).
    bool StopsParsing() const override;

    VxString GetName() const { return *m_name; }
    VxString GetText() const { return VxString(Text().Widen()); }
    const VxString& Name() const { return *m_name; }
    // The normalised text (stored with the document's other texts), in 8-bit units when every
    // character of it is below U+0100.
    XML_Text Text() const
    {
        return m_narrowText ? XML_Text(std::string_view(static_cast<const char*>(m_nodeText), m_nodeTextLength))
                            : XML_Text(std::u16string_view(static_cast<const char16_t*>(m_nodeText), m_nodeTextLength));
    }
    // The value of the first attribute named exactly `name` (case-sensitive), or an empty view
    // when there is none. It lives as long as the document.
    std::u16string_view GetAttribute(std::u16string_view name) const;
    Attributes GetAttributes() const { return Attributes(m_attributes, m_attributeCount); }
    // Child elements in document order (owned by the document's storage).
    std::span<XML_Document_Node* const> GetChildren() const { return {m_children, m_childCount}; }
    uint32_t GetChildCount() const { return m_childCount; }
    XML_Document_Node* GetChild(uint32_t index) const { return index < m_childCount ? m_children[index] : nullptr; }
    // Depth-first search below this node (not the node itself) for an element name, ASCII
    // case folded.
    bool HasDescendant(std::u16string_view name) const;

    void SetName(const VxString& name);
    // The input line of the element's start tag (1-based); 0 when not known.
    uint32_t Line() const { return m_line; }

private:
    XML_Document_Storage* m_storage;
    const VxString* m_name;
    const Attribute* m_attributes = nullptr;
    uint32_t m_attributeCount = 0;
    // The tree's budget keeps a document far below 2^31 nodes (see XMLDocument.cpp), so a bit
    // beside the count tells the width of the text.
    uint32_t m_childCount : 31 = 0;
    uint32_t m_narrowText : 1 = 1; // m_nodeText holds chars (8-bit units), not char16_ts
    XML_Document_Node* const* m_children = nullptr;
    const void* m_nodeText = nullptr;
    uint32_t m_nodeTextLength = 0;
    uint32_t m_line = 0; // fills what would be padding: the node does not grow
    friend class XML_Document_Storage;
};

// The position of a node while the walk over a parsed document handles it: its start tag's
// line (the column is not kept). Install it with a DiagnosticPositionScope and point it at the
// node being handled.
class DocumentNodePosition final : public DiagnosticPosition {
public:
    void Set(const XML_Document_Node* node) { m_node = node; }
    bool Get(uint32_t& outLine, uint32_t& outColumn) const override
    {
        if (!m_node || m_node->Line() == 0) return false;
        outLine = m_node->Line();
        outColumn = 0;
        return true;
    }

private:
    const XML_Document_Node* m_node = nullptr;
};

// The parsed document: owns every node through its storage.
class XML_Document {
public:
    XML_Document(std::unique_ptr<XML_Document_Storage> storage, XML_Document_Node* root);
    ~XML_Document();
    XML_Document(const XML_Document&) = delete;
    XML_Document& operator=(const XML_Document&) = delete;

    XML_Document_Node* GetRoot() const { return m_root; }
    XML_Document_Node* GetDocumentElement() const { return m_root; }

private:
    std::unique_ptr<XML_Document_Storage> m_storage;
    XML_Document_Node* m_root;
    friend class XML_Document_Storage; // a document read in blocks gets its root once it is whole
};

// What a document's tree may cost: kTreeBytesPerInputByte bytes per byte of the document plus
// kTreeAllowance. Counted: every node with its place in its parent's children, every attribute
// slot, every character of attribute values (two bytes each) and of text (one byte each when the
// text is kept in 8-bit units, two otherwise), and every element while it
// is open (kOpenElementCost: the tokenizer's and the builder's state of an unfinished element).
// A document past that (millions of tiny or deeply nested elements) is refused: the error
// "The document's tree would take more than N bytes (...): refused" and the parse fails.
constexpr uint64_t kTreeBytesPerInputByte = 4;
constexpr uint64_t kTreeAllowance = 128ull << 20;
constexpr uint64_t kOpenElementCost = 256;

// Parses a whole document held in memory; null (after the tokenizer's error and the warning
// "Failed to parse XML MMH file") when it is not well-formed or is refused for its tree's cost.
// The caller deletes the result. The warning and the assertion of a document that cannot be
// allocated name messageSource, the caller's (the processor that reads the document).
XML_Document* ParseXMLDocument(const void* buffer, uint32_t length, const char16_t* messageSource);
// The same for a document of `length` bytes that `fill` puts straight into the tokenizer's
// buffer (no second copy of the document; when that room cannot be had, into a buffer of our
// own). Null without a message of its own when `fill` returns false.
XML_Document* ParseXMLDocument(uint32_t length, const std::function<bool(void* room)>& fill,
                               const char16_t* messageSource);
// What of a document's tree is final while it is still being read, told by ReadXMLDocument on
// the thread that reads: a walk can go over those parts on another thread meanwhile.
class DocumentProgress {
public:
    virtual ~DocumentProgress() = default;
    // After each block of the document: the document element (its name, attributes and line are
    // final; its text and children are not) and the children of it completed since the last
    // call, in document order, each final with everything below it, lines included. The parts
    // told stay where they are and are never written again; the rest of the tree grows beside
    // them. Called once at least, when the document has an element.
    virtual void Completed(const XML_Document_Node& documentElement,
                           std::span<const XML_Document_Node* const> children) = 0;
    // The read failed after parts were told: they are handed over here (a document without a
    // root that owns them), to be freed once nothing looks at them any more.
    virtual void Abandoned(std::unique_ptr<XML_Document> toldParts) = 0;
};

// The same for a document of `length` bytes that `read` hands over a block at a time
// (XMLParser2::BlockReader): the document is never held whole, only the tree is kept. Null
// without a message of its own when `read` returns false. `progress` (may be null) is told what
// is final as the blocks go by.
XML_Document* ReadXMLDocument(uint32_t length, const XMLParser2::BlockReader& read, const char16_t* messageSource,
                              uint32_t blockSize = XMLParser2::kReadBlock, DocumentProgress* progress = nullptr);
