// Text gathered in pieces (an element's character data): one owned buffer, kept terminated, that
// grows to about twice what it has to hold and never beyond 0xFFFFFFFF characters. It is as small as
// the pointer and two counts (it sits in every node of a document tree): the growth rule is given
// with each piece.
#pragma once

#include <cstdint>

class GrowableText {
public:
    // How the buffer grows. It holds at least the text plus `spare` characters (the terminator is
    // one of them); a growth asks for twice the text plus `spare` - 1 characters, and never fewer
    // than the text plus `spare`, nor fewer than `minimum`.
    struct Growth {
        uint32_t spare = 1;
        uint32_t minimum = 0;
    };

    enum class AppendResult {
        Appended,
        TooLong,  // the growth would pass 0xFFFFFFFF characters; the text is unchanged
        NoMemory, // the growth could not be allocated; the text is unchanged
    };

    GrowableText() = default;
    ~GrowableText();
    GrowableText(const GrowableText&) = delete;
    GrowableText& operator=(const GrowableText&) = delete;

    // Adds `length` characters of `text` (which may be null when `length` is 0), growing by `growth`.
    AppendResult Append(const char16_t* text, uint32_t length, Growth growth);

    // The capacity a growth to hold `needed` characters asks for.
    static uint64_t GrownCapacity(uint64_t needed, Growth growth);

    // The text, terminated; null before the first growth.
    const char16_t* Data() const { return m_text; }
    uint32_t Length() const { return m_length; }
    uint32_t Capacity() const { return m_capacity; }

    // Forgets the text and keeps the buffer.
    void Clear();
    // Forgets the text and frees the buffer.
    void Release();

private:
    char16_t* m_text = nullptr;
    uint32_t m_length = 0;
    uint32_t m_capacity = 0;
};
