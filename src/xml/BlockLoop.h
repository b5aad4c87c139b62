// What Expat's two builds (16-bit and 8-bit characters) share when they are fed: the loop that
// reads a document into the tokenizer's buffer a block at a time, and the text of its errors.
// Nothing here names an Expat type, so that either build's source file can include it.
#pragma once

#include "xml/XMLParser.h"

#include <algorithm>
#include <cstdint>

namespace XMLInternal {

// Logs "Failed to parse XML file: <error>  Line Number: <line>" (type 0, source XMLParser).
void LogTokenizerError(const char* errorText, unsigned long line);

// False (after logging that the document is too large) when the tokenizer cannot take a
// document of `length` bytes (its sizes are int).
bool DocumentFits(uint32_t length);

// A document of `length` bytes read through `read` into the tokenizer's buffer a block of
// `blockSize` bytes (at least 16) at a time and parsed; `seen` (may be empty) follows each
// block. False after the tokenizer's error (logged), or with `outReadFailed` set when `read`
// failed. `T` offers void* GetBuffer(uint32_t n) (null when out of memory),
// bool ParseBuffer(uint32_t n, bool last) (n is 0 only for an empty document, whose one call
// has no buffer) and void LogError().
template <class T>
bool FeedBlocks(T& tokenizer, uint32_t length, const XMLParser2::BlockReader& read, const XMLParser2::BlockSeen& seen,
                bool& outReadFailed, uint32_t blockSize)
{
    outReadFailed = false;
    if (!DocumentFits(length)) return false;
    blockSize = std::max<uint32_t>(blockSize, 16);
    uint32_t done = 0;
    while (true) {
        const uint32_t n = std::min(length - done, blockSize);
        const bool last = n == length - done;
        void* room = nullptr;
        if (n) {
            room = tokenizer.GetBuffer(n);
            if (!room) {
                tokenizer.LogError(); // out of memory
                return false;
            }
            if (!read(room, n)) {
                outReadFailed = true;
                return false;
            }
        }
        if (!tokenizer.ParseBuffer(n, last)) {
            tokenizer.LogError();
            return false;
        }
        if (seen && n) seen(static_cast<const uint8_t*>(room), done, n, last);
        done += n;
        if (last) return true;
    }
}

} // namespace XMLInternal
