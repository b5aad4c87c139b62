#include "xml/BlockXMLParser.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <new>

namespace XMLParser2 {

namespace {

bool IsXmlSpace(uint8_t c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool EqualsNoCaseAscii(const uint8_t* p, size_t n, const char* expected)
{
    if (std::strlen(expected) != n) return false;
    for (size_t i = 0; i < n; ++i) {
        uint8_t c = p[i];
        if (c >= 'a' && c <= 'z') c = static_cast<uint8_t>(c - 'a' + 'A');
        if (c != static_cast<uint8_t>(expected[i])) return false;
    }
    return true;
}

} // namespace

bool BlockXMLParser::ReadsAsUtf8(const uint8_t* first, size_t n)
{
    // A byte-order mark of UTF-16 or a zero byte among the first four means 16 (or 32) bits.
    if (n < 4) return false;
    for (size_t i = 0; i < 4; ++i)
        if (first[i] == 0x00 || first[i] == 0xFE || first[i] == 0xFF) return false;
    const uint8_t* p = first;
    const uint8_t* end = first + n;
    if (p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF) p += 3; // UTF-8's own mark
    static const char kDeclaration[] = "<?xml";
    const size_t declarationLength = sizeof(kDeclaration) - 1;
    // No declaration: UTF-8.
    if (static_cast<size_t>(end - p) < declarationLength + 1 || std::memcmp(p, kDeclaration, declarationLength) != 0)
        return true;
    p += declarationLength;
    if (!IsXmlSpace(*p)) return false; // "<?xml-..." and the like: not sure
    // The declaration up to "?>", which must lie within the bytes.
    const uint8_t* close = nullptr;
    for (const uint8_t* q = p; q + 1 < end; ++q)
        if (q[0] == '?' && q[1] == '>') {
            close = q;
            break;
        }
    if (!close) return false;
    static const char kEncoding[] = "encoding";
    const size_t encodingLength = sizeof(kEncoding) - 1;
    const uint8_t* at = std::search(p, close, kEncoding, kEncoding + encodingLength);
    if (at == close) return true; // no encoding named: UTF-8
    if (!IsXmlSpace(at[-1])) return false;
    at += encodingLength;
    while (at < close && IsXmlSpace(*at)) ++at;
    if (at == close || *at != '=') return false;
    ++at;
    while (at < close && IsXmlSpace(*at)) ++at;
    if (at == close || (*at != '"' && *at != '\'')) return false;
    const uint8_t quote = *at++;
    const uint8_t* valueEnd = std::find(at, close, quote);
    if (valueEnd == close) return false;
    // Nothing after the encoding but white space and a standalone declaration is not checked
    // here: the tokenizer refuses what is not well-formed, in either build alike.
    return EqualsNoCaseAscii(at, static_cast<size_t>(valueEnd - at), "UTF-8");
}

BlockXMLParser::BlockXMLParser(const void* buffer, uint32_t length) : m_buffer(buffer), m_length(length) {}

BlockXMLParser::~BlockXMLParser() = default;

bool BlockXMLParser::Parse()
{
    // The buffer as one block (copied into the tokenizer's own).
    const uint8_t* bytes = static_cast<const uint8_t*>(m_buffer);
    const uint32_t length = bytes ? m_length : 0;
    uint32_t done = 0;
    bool readFailed = false;
    return ParseInBlocks(
        length,
        [&](void* room, uint32_t n) {
            std::memcpy(room, bytes + done, n);
            done += n;
            return true;
        },
        readFailed, std::max<uint32_t>(length, 16));
}

bool BlockXMLParser::ChooseTokenizer(uint32_t length, const BlockReader& read, BlockReader& outRest, bool& outUtf8)
{
    outUtf8 = false;
    if (length > static_cast<uint32_t>(INT_MAX)) {
        outRest = read;
        return true;
    }
    struct First {
        uint8_t bytes[kSniffBytes];
        uint32_t n = 0;
        uint32_t given = 0;
    };
    auto first = std::make_shared<First>();
    first->n = std::min<uint32_t>(length, static_cast<uint32_t>(kSniffBytes));
    if (first->n && !read(first->bytes, first->n)) return false;
    // Read the same way with or without the 8-bit tokenizer, so that a reader sees the same calls.
    outUtf8 = XMLInternal::Utf8Tokenizer::Available() && ReadsAsUtf8(first->bytes, first->n);
    outRest = [first, read](void* room, uint32_t bytes) {
        uint8_t* to = static_cast<uint8_t*>(room);
        const uint32_t fromFirst = std::min(bytes, first->n - first->given);
        std::memcpy(to, first->bytes + first->given, fromFirst);
        first->given += fromFirst;
        return fromFirst == bytes || read(to + fromFirst, bytes - fromFirst);
    };
    return true;
}

bool BlockXMLParser::ParseInBlocks(uint32_t length, const BlockReader& read, bool& outReadFailed, uint32_t blockSize)
{
    outReadFailed = false;
    m_usedUtf8 = false;
    BlockReader rest;
    bool utf8 = false;
    if (!ChooseTokenizer(length, read, rest, utf8)) {
        outReadFailed = true;
        return false;
    }
    if (utf8) {
        XMLInternal::Utf8Tokenizer tokenizer;
        if (tokenizer.IsValid()) {
            tokenizer.Attach(m_builder);
            m_usedUtf8 = true;
            return tokenizer.ParseInBlocks(length, rest, {}, outReadFailed, blockSize);
        }
    }
    XMLParser parser(nullptr, length);
    parser.Attach(m_builder);
    return parser.ParseInBlocks(length, rest, outReadFailed, blockSize);
}

IXMLParser* CreateBlockXMLParser(const void* buffer, uint32_t length)
{
    return new (std::nothrow) BlockXMLParser(buffer, length);
}

} // namespace XMLParser2
