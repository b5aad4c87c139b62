// Shared by the two builder families: the tokenizer calls both make the same way.
#pragma once

#include "xml/BlockLoop.h"
#include "xml/XMLParser.h"

#include "base/Diagnostics.h"

#include <expat.h>

static_assert(sizeof(XML_Char) == sizeof(char16_t), "Expat must be built for UTF-16 (libexpatw, XML_UNICODE)");

namespace XMLInternal {

inline const char16_t* Wide(const XML_Char* text) { return reinterpret_cast<const char16_t*>(text); }
inline const char16_t** WideList(const XML_Char** list) { return reinterpret_cast<const char16_t**>(list); }

// Keeps the document self-contained: parameter entities and the external DTD subset are never
// read (Expat's default, stated here so that no later change loses it).
void HardenTokenizer(XML_Parser handle);

// The tokenizer's place in the input while it parses, for the diagnostics of whatever it calls
// (and of its own errors): the line and column of the event being handled.
class TokenizerPosition final : public DiagnosticPosition {
public:
    explicit TokenizerPosition(XML_Parser handle) : m_handle(handle), m_scope(this) {}
    bool Get(uint32_t& outLine, uint32_t& outColumn) const override
    {
        if (!m_handle) return false;
        outLine = static_cast<uint32_t>(XML_GetCurrentLineNumber(m_handle));
        outColumn = static_cast<uint32_t>(XML_GetCurrentColumnNumber(m_handle)) + 1;
        return outLine > 0;
    }
    bool GetByteOffset(uint64_t& outOffset) const override
    {
        if (!m_handle) return false;
        const XML_Index at = XML_GetCurrentByteIndex(m_handle);
        if (at < 0) return false;
        outOffset = static_cast<uint64_t>(at);
        return true;
    }

private:
    XML_Parser m_handle;
    DiagnosticPositionScope m_scope;
};

// A document of `length` bytes read through `read` into the tokenizer's buffer a block at a
// time and parsed (see XMLParser2::BlockReader); `seen` (may be empty) follows each block.
// False after the tokenizer's error (logged), or with `outReadFailed` set when `read` failed.
bool ParseInBlocks(XML_Parser handle, uint32_t length, const XMLParser2::BlockReader& read,
                   const XMLParser2::BlockSeen& seen, bool& outReadFailed, uint32_t blockSize);

// Logs the tokenizer's error (see the text form in BlockLoop.h).
void LogTokenizerError(XML_Parser handle);

// One XML_Parse call over the whole buffer, final flag set; logs the error on failure.
bool ParseWhole(XML_Parser handle, const void* buffer, uint32_t length);

} // namespace XMLInternal
