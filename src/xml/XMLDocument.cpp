#include "xml/XMLDocument.h"

#include "base/VxLog.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <memory>
#include <new>
#include <unordered_map>
#include <vector>

namespace {
// Lines of the reports in the log, fixed so that edits of this file do not move them.
constexpr int kLineTreeRefused = 40;
} // namespace

namespace {

bool IsTrimmed(char16_t c)
{
    return c == u' ' || c == u'\t' || c == u'\n';
}

// True when every character of the piece is below U+0100 (fits an 8-bit unit).
bool FitsEightBits(const char16_t* text, size_t length)
{
    char16_t all = 0;
    for (size_t i = 0; i < length; ++i) all |= text[i];
    return all < 0x100;
}

// The text an open element gathers: in 8-bit units while every character so far is below
// U+0100, in 16-bit units from the first piece that is not.
struct OpenText {
    std::string narrowText;
    std::u16string wideText;
    bool wide = false;

    size_t Size() const { return wide ? wideText.size() : narrowText.size(); }
    void Clear()
    {
        narrowText.clear();
        wideText.clear();
        wide = false;
    }
    // Appends a piece (after one blank when `separate`), widening what was gathered when the
    // piece does not fit 8-bit units.
    void Append(const char16_t* piece, size_t length, bool pieceFits, bool separate)
    {
        if (!wide && !pieceFits) {
            wideText.resize(narrowText.size());
            for (size_t i = 0; i < narrowText.size(); ++i) wideText[i] = static_cast<unsigned char>(narrowText[i]);
            narrowText = std::string(); // not held twice
            wide = true;
        }
        if (wide) {
            if (separate) wideText.push_back(u' ');
            wideText.append(piece, length);
            return;
        }
        if (separate) narrowText.push_back(' ');
        const size_t old = narrowText.size();
        narrowText.resize(old + length);
        char* out = narrowText.data() + old;
        for (size_t i = 0; i < length; ++i) out[i] = static_cast<char>(piece[i]);
    }
};


} // namespace

// The line (the byte offset while the document is read) fills what was padding: a node still
// costs 80 bytes.
static_assert(sizeof(void*) != 8 || sizeof(XML_Document_Node) <= 80, "a node of the tree grew");
// Every node stays charged with itself and its place among its parent's children, so the largest
// budget (a document of 4 GiB) holds far fewer nodes than the 31 bits of a child count reach.
static_assert((kTreeBytesPerInputByte * 0xFFFFFFFFull + kTreeAllowance) /
                      (sizeof(XML_Document_Node) + sizeof(XML_Document_Node*)) < (1ull << 31),
              "a child count may not fit in 31 bits");

// Every node of one document, its names kept once each and its attributes in shared blocks.
class XML_Document_Storage {
public:
    using Attribute = XML_Document_Node::Attribute;

    // The tree's cost so far against what the document may cost; false (after the error, once)
    // when it went past.
    void SetBudget(uint32_t inputLength) { m_budget = kTreeBytesPerInputByte * inputLength + kTreeAllowance; }
    bool Charge(uint64_t bytes)
    {
        m_charged += bytes;
        if (m_charged <= m_budget || m_refused) return !m_refused;
        m_refused = true;
        Log(u"XMLDocument", kLineTreeRefused, LOG_ERROR,
            "The document's tree would take more than %llu bytes (%llu per byte of the document plus %llu MB): refused",
            static_cast<unsigned long long>(m_budget), static_cast<unsigned long long>(kTreeBytesPerInputByte),
            static_cast<unsigned long long>(kTreeAllowance >> 20));
        return false;
    }
    bool Refused() const { return m_refused; }

    // A node of the element the tokenizer is reading. It keeps the byte offset of its start tag
    // until CountLines turns every offset into a line.
    XML_Document_Node* NewNode()
    {
        Charge(sizeof(XML_Document_Node) + 2 * sizeof(XML_Document_Node*) + kOpenElementCost);
        XML_Document_Node* node = &m_nodes.emplace_back(*this);
        uint64_t offset = 0;
        node->m_line = CurrentDiagnosticByteOffset(offset) && offset < kNoOffset ? static_cast<uint32_t>(offset) : kNoOffset;
        return node;
    }

    // The lines of every node, from the byte offsets kept while the document was read, in one pass
    // over the document's bytes (nodes were made in document order), which may arrive in pieces:
    // CountLines goes on where the last call stopped. Lines end at LF, CR or CR LF, as the
    // tokenizer counts them; a document in UTF-16 (a byte order mark, or a zero byte in its first
    // two) is read by 16-bit units. Counting here is several times faster than asking the
    // tokenizer for each element's line, which goes over every byte with its character tables.
    //
    // `bytes` are the document's bytes [from, from + n), where `from` is where counting stopped;
    // counting goes up to `limit` (at most from + n) and resolves every node whose start tag
    // begins there or before. The first call, at 0, sees the document's first two bytes (or all
    // of a shorter document).
    void CountLines(const uint8_t* bytes, uint64_t from, size_t n, uint64_t limit)
    {
        LineCursor& c = m_lines;
        if (from == 0 && c.at == 0 && n >= 2) {
            if ((bytes[0] == 0xFF && bytes[1] == 0xFE) || (bytes[0] != 0 && bytes[1] == 0)) c.unit = 2;
            else if ((bytes[0] == 0xFE && bytes[1] == 0xFF) || (bytes[0] == 0 && bytes[1] != 0)) c.unit = 2, c.bigEndian = true;
        }
        if (from != c.at) return; // not the piece that follows: nothing is counted twice or skipped
        const uint64_t stop = std::max<uint64_t>(c.at, std::min<uint64_t>(limit, from + n));
        const bool onlyLineFeeds = c.unit == 1 && !c.afterCarriageReturn && !std::memchr(bytes, '\r', static_cast<size_t>(stop - from));
        while (true) {
            while (c.nextNode < m_nodes.size() && m_nodes[c.nextNode].m_line == kNoOffset) m_nodes[c.nextNode++].m_line = 0;
            const bool node = c.nextNode < m_nodes.size() && m_nodes[c.nextNode].m_line <= stop;
            const uint64_t to = node ? std::max<uint64_t>(m_nodes[c.nextNode].m_line, c.at) : stop;
            const uint8_t* p = bytes + (c.at - from);
            const uint8_t* end = bytes + (to - from);
            if (onlyLineFeeds) {
                while (p < end) {
                    const void* found = std::memchr(p, '\n', static_cast<size_t>(end - p));
                    if (!found) break;
                    ++c.line;
                    p = static_cast<const uint8_t*>(found) + 1;
                }
            } else {
                for (p = bytes + (c.at - from); p < end; ++p) {
                    unsigned unit = *p;
                    if (c.unit == 2) {
                        if (!c.haveHalf) {
                            c.half = *p;
                            c.haveHalf = true;
                            continue;
                        }
                        unit = c.bigEndian ? (unsigned(c.half) << 8 | *p) : (c.half | unsigned(*p) << 8);
                        c.haveHalf = false;
                    }
                    if (unit == '\r') ++c.line;
                    else if (unit == '\n' && !c.afterCarriageReturn) ++c.line;
                    c.afterCarriageReturn = unit == '\r';
                }
            }
            c.at = to;
            if (!node) return;
            // A start tag that begins inside a 16-bit unit (never in a well-formed document)
            // gets the line of the unit's start.
            m_nodes[c.nextNode++].m_line = c.line;
        }
    }
    uint64_t LinesCountedTo() const { return m_lines.at; }
    static void SetRoot(XML_Document& document, XML_Document_Node* root) { document.m_root = root; }

    // Gathers the children of the document element as they are completed, for TellProgress.
    void GatherProgress() { m_tellsProgress = true; }
    // Tells `progress` what is final: the document element once its line is known, and the
    // children of it completed since the last call (their lines are known: every node that
    // starts before the tokenizer's last event is counted, see CountLines).
    void TellProgress(DocumentProgress& progress)
    {
        if (m_nodes.empty() || m_lines.nextNode == 0) return;
        if (m_told && m_completed.empty()) return;
        m_told = true;
        progress.Completed(m_nodes.front(), m_completed);
        m_completed.clear();
    }

    // A document uses a few dozen names millions of times: a small direct-mapped table of the
    // names seen last answers most lookups with one compare, before the hash map. A hit is
    // always confirmed by comparing the whole name, so the table only saves time.
    const VxString* Intern(std::u16string_view name)
    {
        const size_t n = name.size();
        const size_t slot = n == 0 ? 0
            : (n * 31u + name[0] * 7u + name[n - 1] * 3u + name[n / 2]) & (kRecentNames - 1);
        if (const VxString* seen = m_recentNames[slot]; seen && seen->View() == name) return seen;
        const VxString* kept;
        if (auto found = m_nameIndex.find(name); found != m_nameIndex.end()) {
            kept = found->second;
        } else {
            kept = &m_names.emplace_back(name);
            m_nameIndex.emplace(kept->View(), kept);
        }
        m_recentNames[slot] = kept;
        return kept;
    }

    // `count` (> 0) empty slots in a row.
    Attribute* NewAttributes(uint32_t count)
    {
        Charge(static_cast<uint64_t>(count) * sizeof(Attribute));
        if (count > m_blockSize - m_blockUsed) {
            m_blockSize = std::max(kBlockSize, count);
            m_blocks.emplace_back(new Attribute[m_blockSize]);
            m_blockUsed = 0;
        }
        Attribute* slots = m_blocks.back().get() + m_blockUsed;
        m_blockUsed += count;
        return slots;
    }

    // While the document parses, each open element gathers its text and its children here;
    // Close stores them for good when the element ends.
    void Open()
    {
        // A child element ends the run of text its parent was gathering.
        if (m_depth > 0) m_open[m_depth - 1].insideWord = false;
        if (m_depth == m_open.size()) m_open.emplace_back();
        m_open[m_depth].text.Clear();
        m_open[m_depth].insideWord = false;
        m_open[m_depth].childBase = m_pendingChildren.size();
        ++m_depth;
    }
    // A copy of `text` among the document's texts (an attribute's value).
    std::u16string_view KeepText(std::u16string_view text)
    {
        if (text.empty()) return {};
        Charge(text.size() * sizeof(char16_t));
        return {Keep(m_texts, text.data(), text.size()), text.size()};
    }
    OpenText& GatheredText() { return m_open[m_depth - 1].text; }
    // True while the text gathered so far ends in the middle of a word: the last piece ended on a
    // character outside the trimmed set, and no child element came after it.
    bool& OpenInsideWord() { return m_open[m_depth - 1].insideWord; }
    void AddChild(XML_Document_Node* child) { m_pendingChildren.push_back(child); }
    void Close(XML_Document_Node& node)
    {
        if (m_depth == 0) return;
        OpenElement& e = m_open[--m_depth];
        m_charged -= std::min<uint64_t>(m_charged, kOpenElementCost); // no longer open
        // Depth 1 is the pseudo-root's, 2 the document element's: a child of the latter is done.
        if (m_depth == 2 && m_tellsProgress) m_completed.push_back(&node);
        if (e.text.wide) {
            StoreText(node, e.text.wideText, m_bigWideTexts, m_texts);
            node.m_narrowText = 0;
        } else {
            StoreText(node, e.text.narrowText, m_bigNarrowTexts, m_narrowTexts);
            node.m_narrowText = 1;
        }
        const size_t count = m_pendingChildren.size() - e.childBase;
        if (count) {
            node.m_children = Keep(m_childLists, m_pendingChildren.data() + e.childBase, count);
            node.m_childCount = static_cast<uint32_t>(count);
            m_pendingChildren.resize(e.childBase);
        }
    }

private:
    static constexpr uint32_t kBlockSize = 4096;

    // Items stored one after the other in large blocks, a run never split between two.
    template <typename T>
    struct Runs {
        std::vector<std::unique_ptr<T[]>> blocks;
        size_t size = 0;
        size_t used = 0;
    };
    template <typename T>
    static const T* Keep(Runs<T>& runs, const T* items, size_t count)
    {
        if (count > runs.size - runs.used) {
            runs.size = std::max<size_t>(kRunBlock / sizeof(T), count);
            runs.blocks.emplace_back(new T[runs.size]);
            runs.used = 0;
        }
        T* run = runs.blocks.back().get() + runs.used;
        std::copy(items, items + count, run);
        runs.used += count;
        return run;
    }
    static constexpr size_t kRunBlock = 256 * 1024; // bytes

    // The text gathered in `text` kept for good as the node's text.
    template <typename Char>
    static void StoreText(XML_Document_Node& node, std::basic_string<Char>& text,
                          std::deque<std::basic_string<Char>>& bigTexts, Runs<Char>& texts)
    {
        if (text.size() >= kBigText) {
            // Kept as it was gathered, not copied: a copy would double the peak of a long list.
            const std::basic_string<Char>& kept = bigTexts.emplace_back(std::move(text));
            text = std::basic_string<Char>();
            node.m_nodeText = kept.data();
            node.m_nodeTextLength = static_cast<uint32_t>(kept.size());
        } else if (!text.empty()) {
            node.m_nodeText = Keep(texts, text.data(), text.size());
            node.m_nodeTextLength = static_cast<uint32_t>(text.size());
        }
    }

    struct OpenElement {
        OpenText text;
        bool insideWord = false;
        size_t childBase = 0;
    };
    static constexpr uint32_t kNoOffset = 0xFFFFFFFFu;
    struct LineCursor {
        uint64_t at = 0;          // bytes counted
        uint32_t line = 1;        // the line at `at`
        size_t nextNode = 0;      // the first node whose line is not known yet
        size_t unit = 1;          // 1 or 2 bytes a character
        bool bigEndian = false;   // of 16-bit units
        bool afterCarriageReturn = false;
        bool haveHalf = false;    // the first byte of a 16-bit unit has been seen
        uint8_t half = 0;
    };
    LineCursor m_lines;
    bool m_tellsProgress = false;
    bool m_told = false;
    std::vector<const XML_Document_Node*> m_completed;
    uint64_t m_budget = UINT64_MAX;
    uint64_t m_charged = 0;
    bool m_refused = false;
    static constexpr size_t kBigText = 64 * 1024; // characters
    std::deque<std::string> m_bigNarrowTexts;     // never moved: nodes point into them
    std::deque<std::u16string> m_bigWideTexts;
    std::vector<OpenElement> m_open;
    size_t m_depth = 0;
    std::vector<XML_Document_Node*> m_pendingChildren;
    Runs<char16_t> m_texts;      // attribute values and 16-bit element texts
    Runs<char> m_narrowTexts;    // 8-bit element texts
    Runs<XML_Document_Node*> m_childLists;

    std::deque<VxString> m_names; // never moved: the index and the nodes point at them
    std::unordered_map<std::u16string_view, const VxString*> m_nameIndex;
    static constexpr size_t kRecentNames = 256; // a power of two
    const VxString* m_recentNames[kRecentNames] = {};
    std::deque<XML_Document_Node> m_nodes;
    std::vector<std::unique_ptr<Attribute[]>> m_blocks;
    uint32_t m_blockSize = 0;
    uint32_t m_blockUsed = 0;
};

XML_Document_Node::XML_Document_Node(XML_Document_Storage& storage)
    : m_storage(&storage), m_name(storage.Intern(std::u16string_view()))
{
}

void XML_Document_Node::SetName(const VxString& name)
{
    m_name = m_storage->Intern(name.View());
}

void XML_Document_Node::SetAttributes(const AttributeMap& attributes)
{
    if (attributes.Size() == 0) return;
    // One run of slots for all of them: the earlier ones (if any) move along.
    Attribute* slots = m_storage->NewAttributes(m_attributeCount + attributes.Size());
    uint32_t n = 0;
    for (; n < m_attributeCount; ++n) slots[n] = m_attributes[n];
    attributes.ForEach([&](const VxString& name, const VxString& value) {
        slots[n].name = m_storage->Intern(name.View());
        slots[n].value = m_storage->KeepText(value.View());
        ++n;
    });
    m_attributes = slots;
    m_attributeCount = n;
}

XMLParser3000::XMLNodeBuilder* XML_Document_Node::CreateChild(const char16_t* name, const AttributeMap& attributes)
{
    XML_Document_Node* child = m_storage->NewNode();
    child->m_name = m_storage->Intern(name ? std::u16string_view(name) : std::u16string_view());
    m_storage->AddChild(child); // this node is the innermost open element
    child->SetAttributes(attributes);
    m_storage->Open();
    return child;
}

XMLParser3000::XMLNodeBuilder* XML_Document_Node::CreateChildFromList(const char16_t* name, const char16_t** attributes)
{
    XML_Document_Node* child = m_storage->NewNode();
    child->m_name = m_storage->Intern(name ? std::u16string_view(name) : std::u16string_view());
    m_storage->AddChild(child); // this node is the innermost open element
    uint32_t count = 0;
    if (attributes)
        for (const char16_t** a = attributes; a[0] && a[1]; a += 2) ++count;
    if (count) {
        Attribute* slots = m_storage->NewAttributes(count);
        for (uint32_t i = 0; i < count; ++i) {
            slots[i].name = m_storage->Intern(attributes[2 * i]);
            slots[i].value = m_storage->KeepText(attributes[2 * i + 1] ? attributes[2 * i + 1] : u"");
        }
        child->m_attributes = slots;
        child->m_attributeCount = count;
    }
    m_storage->Open();
    return child;
}

bool XML_Document_Node::AddChild(const char16_t*, XMLParser3000::XMLNodeBuilder*, bool* deleteChild)
{
    if (deleteChild) *deleteChild = false;
    return true;
}

void XML_Document_Node::CharacterData(const char16_t* text, uint32_t length)
{
    // The tokenizer may cut one run of text anywhere (it converts long runs in pieces of its own
    // buffer's size), so a piece that continues a word is appended to it directly; pieces that
    // meet at trimmed characters are joined with one blank.
    uint32_t begin = 0;
    uint32_t end = length;
    while (begin < end && IsTrimmed(text[begin])) ++begin;
    while (end > begin && IsTrimmed(text[end - 1])) --end;
    bool& insideWord = m_storage->OpenInsideWord(); // this node is the innermost open element
    if (begin == end) {
        if (length > 0) insideWord = false;
        return;
    }
    OpenText& gathered = m_storage->GatheredText();
    const char16_t* piece = text + begin;
    const uint32_t n = end - begin;
    const bool fits = gathered.wide ? false : FitsEightBits(piece, n);
    // Charged as stored: one byte a character in 8-bit units, two in 16-bit units (and what was
    // gathered in 8-bit units once more when it is widened).
    const uint64_t cost = fits ? n + 1 : (n + 1) * sizeof(char16_t) + (gathered.wide ? 0 : gathered.Size());
    if (!m_storage->Charge(cost)) return;
    gathered.Append(piece, n, fits, gathered.Size() != 0 && !(insideWord && begin == 0));
    insideWord = end == length;
}

void XML_Document_Node::EndElement(const char16_t*)
{
    m_storage->Close(*this);
}

bool XML_Document_Node::StopsParsing() const
{
    return m_storage->Refused();
}

std::u16string_view XML_Document_Node::GetAttribute(std::u16string_view name) const
{
    for (const Attribute& a : GetAttributes())
        if (a.name->View() == name) return a.value;
    return {};
}

bool XML_Document_Node::HasDescendant(std::u16string_view name) const
{
    // Depth-first, pre-order, with an explicit stack of (node, next child) positions.
    struct Position {
        const XML_Document_Node* node;
        uint32_t next;
    };
    VxDynArray<Position> path;
    path.Add({this, 0});
    while (!path.IsEmpty()) {
        Position& top = path[path.Size() - 1];
        if (top.next >= top.node->m_childCount) {
            path.RemoveLast();
            continue;
        }
        const XML_Document_Node* child = top.node->m_children[top.next++];
        if (!child) continue;
        if (VxString::EqualsNoCaseAscii(child->m_name->View(), name)) return true;
        path.Add({child, 0});
    }
    return false;
}

XML_Document::XML_Document(std::unique_ptr<XML_Document_Storage> storage, XML_Document_Node* root)
    : m_storage(std::move(storage)), m_root(root)
{
}

XML_Document::~XML_Document() = default; // the storage frees every node, without recursion

namespace {

// The lines of the reports below, as the program has always shown them.
constexpr int kLineParseFailed = 363;
constexpr int kLineNotAllocated = 368;

// The document element of a parsed pseudo-root, handed over with the storage; null (after
// the warning) when the parse failed.
XML_Document* Finish(bool parsed, std::unique_ptr<XML_Document_Storage> storage, const XML_Document_Node& pseudoRoot,
                     const char16_t* messageSource)
{
    if (!parsed) {
        Log(messageSource, kLineParseFailed, LOG_WARNING, "Failed to parse XML MMH file");
        return nullptr;
    }
    XML_Document* document = new (std::nothrow) XML_Document(std::move(storage), pseudoRoot.GetChild(0));
    if (!document) {
        Assert(messageSource, kLineNotAllocated, "Couldn't allocate XML_Document.");
        return nullptr;
    }
    return document;
}

} // namespace

XML_Document* ParseXMLDocument(const void* buffer, uint32_t length, const char16_t* messageSource)
{
    auto storage = std::make_unique<XML_Document_Storage>();
    storage->SetBudget(length);
    XMLParser3000::XMLNodeParser parser;
    // The pseudo-root (gone on return) only points at the document element.
    XML_Document_Node pseudoRoot(*storage);
    storage->Open();
    const bool parsed = parser.Parse(buffer, length, &pseudoRoot);
    storage->Close(pseudoRoot);
    if (parsed) storage->CountLines(static_cast<const uint8_t*>(buffer), 0, length, length);
    return Finish(parsed, std::move(storage), pseudoRoot, messageSource);
}

XML_Document* ParseXMLDocument(uint32_t length, const std::function<bool(void* room)>& fill,
                               const char16_t* messageSource)
{
    auto storage = std::make_unique<XML_Document_Storage>();
    storage->SetBudget(length);
    XMLParser3000::XMLNodeParser parser;
    void* room = parser.GetBuffer(length);
    if (!room) {
        std::unique_ptr<uint8_t[]> own(length == 0xFFFFFFFFu ? nullptr : new (std::nothrow) uint8_t[length ? length : 1]);
        if (!own || !fill(own.get())) return nullptr;
        return ParseXMLDocument(own.get(), length, messageSource);
    }
    if (!fill(room)) return nullptr;
    XML_Document_Node pseudoRoot(*storage);
    storage->Open();
    const bool parsed = parser.ParseBuffer(length, &pseudoRoot);
    storage->Close(pseudoRoot);
    if (parsed) storage->CountLines(static_cast<const uint8_t*>(room), 0, length, length); // the tokenizer's buffer is still there
    return Finish(parsed, std::move(storage), pseudoRoot, messageSource);
}

XML_Document* ReadXMLDocument(uint32_t length, const XMLParser2::BlockReader& read, const char16_t* messageSource,
                              uint32_t blockSize, DocumentProgress* progress)
{
    auto owned = std::make_unique<XML_Document_Storage>();
    XML_Document_Storage* const storage = owned.get();
    // Told parts are looked at by another thread until it is done with them: from here on the
    // storage belongs to a document that is handed to `progress` however this ends without a
    // whole document (a failed read or parse, or an exception such as memory running out).
    struct HandOver {
        DocumentProgress* progress;
        std::unique_ptr<XML_Document> parts;
        ~HandOver()
        {
            if (progress && parts) progress->Abandoned(std::move(parts));
        }
    } handOver{progress, progress ? std::make_unique<XML_Document>(std::move(owned), nullptr) : nullptr};
    storage->SetBudget(length);
    if (progress) storage->GatherProgress();
    XMLParser3000::XMLNodeParser parser;
    XML_Document_Node pseudoRoot(*storage);
    // Lines are counted as the blocks go by, up to the start of the tokenizer's last event; the
    // bytes from there to the block's end are kept for the next round, as every later start
    // tag lies after that point.
    std::vector<uint8_t> tail;
    const XMLParser2::BlockSeen seen = [&](const uint8_t* room, uint64_t from, uint32_t n, bool last) {
        const uint64_t consumed = last ? from + n : parser.LastEventOffset();
        const uint64_t tailFrom = from - tail.size();
        if (!tail.empty()) storage->CountLines(tail.data(), tailFrom, tail.size(), consumed);
        storage->CountLines(room, from, n, consumed);
        // Keep [consumed, from + n): part of the old tail, then part of the block.
        const uint64_t keepFrom = storage->LinesCountedTo();
        if (keepFrom < from) {
            tail.erase(tail.begin(), tail.begin() + static_cast<ptrdiff_t>(keepFrom - tailFrom));
            tail.insert(tail.end(), room, room + n);
        } else {
            tail.assign(room + (keepFrom - from), room + n);
        }
        if (progress) storage->TellProgress(*progress);
    };
    storage->Open();
    bool readFailed = false;
    const bool parsed = parser.ParseInBlocks(length, read, seen, &pseudoRoot, readFailed, blockSize);
    storage->Close(pseudoRoot);
    if (readFailed) return nullptr;
    if (!handOver.parts) return Finish(parsed, std::move(owned), pseudoRoot, messageSource);
    if (!parsed) return Finish(false, nullptr, pseudoRoot, messageSource); // the warning
    XML_Document_Storage::SetRoot(*handOver.parts, pseudoRoot.GetChild(0));
    return handOver.parts.release();
}
