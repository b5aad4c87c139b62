// Expat's 8-bit build over a UTF-8 document, handing a 16-bit builder exactly what the 16-bit
// build (XMLParser) would hand it for the same bytes read in the same blocks:
// - names, attribute names and values as 16-bit text;
// - character data from the document in pieces of at most 1024 16-bit characters, cut where
//   the 16-bit build cuts them (a pair of surrogates is never cut), each piece at its own
//   position (line, column, byte offset) for the reports it causes; character data that does
//   not come from the document's bytes (entity replacement text, references, line ends) whole;
// - the same error log for a document that is not well-formed.
// A builder may take a run of the document's text as UTF-8 instead (IBuilder::CharacterDataUtf8).
// Only for documents Expat reads as UTF-8 (see BlockXMLParser.cpp): for any other encoding the
// 8-bit build would convert the text itself and cut it elsewhere.
#pragma once

#include "xml/XMLParser.h"

#include <memory>

namespace XMLInternal {

class Utf8Tokenizer {
public:
    // False where the program was built without Expat's 8-bit build.
    static bool Available();
    // IsValid is false when the tokenizer could not be had (unavailable, out of memory).
    Utf8Tokenizer();
    ~Utf8Tokenizer();
    Utf8Tokenizer(const Utf8Tokenizer&) = delete;
    Utf8Tokenizer& operator=(const Utf8Tokenizer&) = delete;

    bool IsValid() const { return m_state != nullptr; }
    void Attach(XMLParser2::IBuilder* builder);
    // As XMLParser::ParseInBlocks; `seen` (may be empty) follows each block.
    bool ParseInBlocks(uint32_t length, const XMLParser2::BlockReader& read, const XMLParser2::BlockSeen& seen,
                       bool& outReadFailed, uint32_t blockSize);
    // From a handler: the parse ends after the event being handled, failing ("parsing aborted").
    void Stop();
    // From a handler: the byte offset of the piece being handed on (as the 16-bit build's).
    bool CurrentByteOffset(uint64_t& outOffset) const;

private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace XMLInternal
