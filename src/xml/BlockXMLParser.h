// The parser CreateBlockXMLParser makes (see XMLParser.h): the 8-bit tokenizer for a document
// Expat reads as UTF-8, the 16-bit XMLParser for any other.
#pragma once

#include "xml/Utf8Tokenizer.h"
#include "xml/XMLParser.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace XMLParser2 {

class BlockXMLParser final : public IXMLParser {
public:
    BlockXMLParser(const void* buffer, uint32_t length);
    ~BlockXMLParser() override;

    bool Parse() override;
    XML_Parser GetHandle() override { return nullptr; }
    void Attach(IBuilder* builder) override { m_builder = builder; }
    void* GetBuffer(uint32_t) override { return nullptr; }
    bool ParseInBlocks(uint32_t length, const BlockReader& read, bool& outReadFailed,
                       uint32_t blockSize = kReadBlock) override;

    // After a parse: whether the 8-bit tokenizer read the document.
    bool UsedUtf8Tokenizer() const { return m_usedUtf8; }

    // How many of a document's first bytes ReadsAsUtf8 looks at.
    static constexpr size_t kSniffBytes = 512;
    // Whether Expat reads a document that starts with these bytes (all of it when shorter than
    // kSniffBytes) as UTF-8 without converting it: no byte-order mark or layout of UTF-16, and
    // an XML declaration, if any, that names no encoding or "UTF-8". Anything it cannot be sure
    // of (a declaration that does not end within the bytes, one it cannot read) is false.
    static bool ReadsAsUtf8(const uint8_t* first, size_t n);

    // Reads a document's first bytes (kSniffBytes, or all of a shorter one) through `read` to
    // choose its tokenizer: `outUtf8` tells whether the 8-bit one can read it (ReadsAsUtf8 and
    // the build has it), and `outRest` then reads the whole document from its start, those bytes
    // first (in every build, whether it has the 8-bit tokenizer or not). False when `read`
    // failed. A document too large for the tokenizer is not looked at (the 16-bit tokenizer
    // refuses it with its message).
    static bool ChooseTokenizer(uint32_t length, const BlockReader& read, BlockReader& outRest, bool& outUtf8);

private:
    const void* m_buffer;
    uint32_t m_length;
    IBuilder* m_builder = nullptr;
    bool m_usedUtf8 = false;
};

} // namespace XMLParser2
