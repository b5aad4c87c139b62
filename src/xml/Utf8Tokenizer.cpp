#include "xml/Utf8Tokenizer.h"

#include "xml/BlockLoop.h"

#include "base/Diagnostics.h"
#include "platform/Platform.h"

#if KORDANE_EXPAT8

#include <cstdlib>
#include <string>
#include <vector>

// Expat's header for its 8-bit build, with the names this program links that build under.
#include "Utf8ExpatNames.h"
#undef XML_UNICODE
#undef XML_UNICODE_WCHAR_T
#include <expat.h>

static_assert(sizeof(XML_Char) == 1, "the 8-bit build of Expat");

namespace XMLInternal {

namespace {

// The 16-bit build converts character data into a buffer of this many characters and hands it
// on each time it is full.
constexpr size_t kPiece = 1024;

void* Malloc(size_t size) { return std::malloc(size); }
void* Realloc(void* p, size_t size) { return std::realloc(p, size); }
void Free(void* p) { std::free(p); }
const XML_Memory_Handling_Suite kMemory = {Malloc, Realloc, Free};

// The length in bytes of the UTF-8 character that starts with `lead` (the tokenizer has checked
// the text; a byte that starts nothing counts as one).
inline unsigned SequenceLength(uint8_t lead) { return lead < 0xC0 ? 1u : lead < 0xE0 ? 2u : lead < 0xF0 ? 3u : 4u; }

// One character from `p` (never past `end`) into `out`: returns its 16-bit characters (1 or 2),
// or 0 when it needs two and `room` is 1.
inline size_t Decode(const uint8_t*& p, const uint8_t* end, char16_t* out, size_t room)
{
    const uint8_t lead = *p;
    unsigned n = SequenceLength(lead);
    if (static_cast<size_t>(end - p) < n) n = 1;
    uint32_t c = lead;
    switch (n) {
    case 2: c = ((lead & 0x1Fu) << 6) | (p[1] & 0x3Fu); break;
    case 3: c = ((lead & 0x0Fu) << 12) | ((p[1] & 0x3Fu) << 6) | (p[2] & 0x3Fu); break;
    case 4:
        if (room < 2) return 0;
        c = ((lead & 0x07u) << 18) | ((p[1] & 0x3Fu) << 12) | ((p[2] & 0x3Fu) << 6) | (p[3] & 0x3Fu);
        c -= 0x10000;
        out[0] = static_cast<char16_t>(0xD800 + (c >> 10));
        out[1] = static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        p += 4;
        return 2;
    default: break;
    }
    out[0] = static_cast<char16_t>(c);
    p += n;
    return 1;
}

// Fills `out` (room for kPiece characters) from [p, end) the way the 16-bit build's converter
// does: a character at a time until the room is full, a character of two 16-bit characters left
// for the next piece when only one is free. Advances `p`; returns the 16-bit characters and
// adds the characters read to `outCharacters`.
size_t FillPiece(const uint8_t*& p, const uint8_t* end, char16_t* out, uint64_t& outCharacters)
{
    size_t units = 0;
    while (p < end && units < kPiece) {
        const size_t run = std::min(static_cast<size_t>(end - p), kPiece - units);
        uint8_t high = 0;
        for (size_t i = 0; i < run; ++i) high |= p[i];
        if (!(high & 0x80)) { // all ASCII: one for one
            for (size_t i = 0; i < run; ++i) out[units + i] = p[i];
            units += run;
            outCharacters += run;
            p += run;
            continue;
        }
        const uint8_t* const runEnd = p + run;
        while (p < runEnd && units < kPiece) {
            const size_t n = Decode(p, end, out + units, kPiece - units);
            if (n == 0) return units;
            units += n;
            ++outCharacters;
        }
    }
    return units;
}

// The tokenizer's text (UTF-8 it has checked) as 16-bit text in `out`, whose room is reused.
void ToUtf16(const XML_Char* text, std::u16string& out)
{
    out.clear();
    if (text) Platform::AppendUtf8AsUtf16(out, text);
}

} // namespace

// The tokenizer, the builder it feeds and the position of the piece being handed on.
struct Utf8Tokenizer::State final : DiagnosticPosition {
    XML_Parser handle = nullptr;
    XMLParser2::IBuilder* builder = nullptr;
    // How far the piece being handed on lies past the tokenizer's own position (the start of
    // the text it reported): bytes and characters (columns).
    uint64_t pieceBytes = 0;
    uint64_t pieceColumns = 0;
    char16_t piece[kPiece];
    std::u16string name;
    std::u16string whole;
    std::vector<std::u16string> attributeTexts;
    std::vector<const char16_t*> attributes;

    ~State() override
    {
        if (handle) XML_ParserFree(handle);
    }

    bool Get(uint32_t& outLine, uint32_t& outColumn) const override
    {
        outLine = static_cast<uint32_t>(XML_GetCurrentLineNumber(handle));
        outColumn = static_cast<uint32_t>(XML_GetCurrentColumnNumber(handle) + pieceColumns) + 1;
        return outLine > 0;
    }
    bool GetByteOffset(uint64_t& outOffset) const override
    {
        const XML_Index at = XML_GetCurrentByteIndex(handle);
        if (at < 0) return false;
        outOffset = static_cast<uint64_t>(at) + pieceBytes;
        return true;
    }

    // Whether `text` lies in the tokenizer's buffer, i.e. is the document's own bytes (which
    // the 16-bit build converts a piece at a time) rather than text the tokenizer made.
    bool InInput(const XML_Char* text) const
    {
        int offset = 0, size = 0;
        const char* buffer = XML_GetInputContext(handle, &offset, &size);
        if (!buffer || size <= 0) return false;
        const auto at = reinterpret_cast<uintptr_t>(text), from = reinterpret_cast<uintptr_t>(buffer);
        return at >= from && at - from < static_cast<uintptr_t>(size);
    }

    static void XMLCALL OnStart(void* user, const XML_Char* elementName, const XML_Char** list)
    {
        State& s = *static_cast<State*>(user);
        ToUtf16(elementName, s.name);
        size_t count = 0;
        while (list && list[count]) ++count;
        if (s.attributeTexts.size() < count) s.attributeTexts.resize(count);
        s.attributes.clear();
        for (size_t i = 0; i < count; ++i) {
            ToUtf16(list[i], s.attributeTexts[i]);
            s.attributes.push_back(s.attributeTexts[i].c_str());
        }
        s.attributes.push_back(nullptr);
        s.builder->StartElement(s.name.c_str(), s.attributes.data());
    }

    static void XMLCALL OnEnd(void* user, const XML_Char* elementName)
    {
        State& s = *static_cast<State*>(user);
        ToUtf16(elementName, s.name);
        s.builder->EndElement(s.name.c_str());
    }

    static void XMLCALL OnText(void* user, const XML_Char* text, int length)
    {
        State& s = *static_cast<State*>(user);
        const uint8_t* p = reinterpret_cast<const uint8_t*>(text);
        const uint8_t* const end = p + (length > 0 ? length : 0);
        if (length > 0 && s.builder->CharacterDataUtf8(text, static_cast<size_t>(length))) return;
        if (!s.InInput(text) || length <= 0) {
            s.whole.clear();
            Platform::AppendUtf8AsUtf16(s.whole, std::string_view(text, static_cast<size_t>(end - p)));
            s.builder->CharacterData(s.whole.data(), static_cast<int>(s.whole.size()));
            return;
        }
        while (p < end) {
            const uint8_t* const start = p;
            uint64_t characters = 0;
            const size_t units = FillPiece(p, end, s.piece, characters);
            s.builder->CharacterData(s.piece, static_cast<int>(units));
            s.pieceBytes += static_cast<uint64_t>(p - start);
            s.pieceColumns += characters;
        }
        s.pieceBytes = 0;
        s.pieceColumns = 0;
    }
};

bool Utf8Tokenizer::Available() { return true; }

Utf8Tokenizer::Utf8Tokenizer()
{
    auto state = std::make_unique<State>();
    state->handle = XML_ParserCreate_MM(nullptr, &kMemory, nullptr);
    if (state->handle) m_state = std::move(state);
}

Utf8Tokenizer::~Utf8Tokenizer() = default;

void Utf8Tokenizer::Attach(XMLParser2::IBuilder* builder)
{
    if (!m_state) return;
    State& s = *m_state;
    XML_ParserReset(s.handle, nullptr);
    // The document stays self-contained: no parameter entity or external DTD subset is read.
    XML_SetParamEntityParsing(s.handle, XML_PARAM_ENTITY_PARSING_NEVER);
    s.builder = builder;
    XML_SetUserData(s.handle, &s);
    XML_SetElementHandler(s.handle, State::OnStart, State::OnEnd);
    XML_SetCharacterDataHandler(s.handle, State::OnText);
}

void Utf8Tokenizer::Stop()
{
    if (m_state) XML_StopParser(m_state->handle, XML_FALSE);
}

bool Utf8Tokenizer::CurrentByteOffset(uint64_t& outOffset) const
{
    return m_state && m_state->GetByteOffset(outOffset);
}

bool Utf8Tokenizer::ParseInBlocks(uint32_t length, const XMLParser2::BlockReader& read,
                                  const XMLParser2::BlockSeen& seen, bool& outReadFailed, uint32_t blockSize)
{
    outReadFailed = false;
    if (!m_state || !m_state->builder) return false;
    struct Narrow {
        XML_Parser handle;
        void* GetBuffer(uint32_t n) { return XML_GetBuffer(handle, static_cast<int>(n)); }
        bool ParseBuffer(uint32_t n, bool last)
        {
            return (n ? XML_ParseBuffer(handle, static_cast<int>(n), last) : XML_Parse(handle, "", 0, last)) == XML_STATUS_OK;
        }
        void LogError()
        {
            LogTokenizerError(XML_ErrorString(XML_GetErrorCode(handle)), static_cast<unsigned long>(XML_GetCurrentLineNumber(handle)));
        }
    } tokenizer{m_state->handle};
    const DiagnosticPositionScope position(m_state.get());
    return FeedBlocks(tokenizer, length, read, seen, outReadFailed, blockSize);
}

} // namespace XMLInternal

#else // no 8-bit Expat in this build: every document goes through the 16-bit one

namespace XMLInternal {

struct Utf8Tokenizer::State {};

bool Utf8Tokenizer::Available() { return false; }
Utf8Tokenizer::Utf8Tokenizer() = default;
Utf8Tokenizer::~Utf8Tokenizer() = default;
void Utf8Tokenizer::Attach(XMLParser2::IBuilder*) {}
bool Utf8Tokenizer::ParseInBlocks(uint32_t, const XMLParser2::BlockReader&, const XMLParser2::BlockSeen&,
                                  bool& outReadFailed, uint32_t)
{
    outReadFailed = false;
    return false;
}
void Utf8Tokenizer::Stop() {}
bool Utf8Tokenizer::CurrentByteOffset(uint64_t&) const { return false; }

} // namespace XMLInternal

#endif
