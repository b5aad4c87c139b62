/*
 * Append grows the buffer only when the new length plus spare passes the capacity, and copies the
 * old text into the fresh block before freeing the old one, so a refused or failed growth leaves
 * the text as it was; Clear keeps the buffer, Release frees it.
 */
#include "base/GrowableText.h"

#include <cstring>
#include <new>

GrowableText::~GrowableText()
{
    delete[] m_text;
}

uint64_t GrowableText::GrownCapacity(uint64_t needed, Growth growth)
{
    const uint64_t held = needed + growth.spare;
    // With needed 10 and spare 1, held is 11 and capacity becomes 20; the held floor applies when
    // held is 1, where 2 * 0 gives 0.
    uint64_t capacity = 2 * (held - 1);
    if (capacity < held) capacity = held;
    if (capacity < growth.minimum) capacity = growth.minimum;
    return capacity;
}

GrowableText::AppendResult GrowableText::Append(const char16_t* text, uint32_t length, Growth growth)
{
    const uint64_t needed = static_cast<uint64_t>(m_length) + length;
    if (m_capacity < needed + growth.spare) {
        const uint64_t capacity = GrownCapacity(needed, growth);
        if (capacity > 0xFFFFFFFFull) return AppendResult::TooLong;
        char16_t* fresh = new (std::nothrow) char16_t[capacity];
        if (!fresh) return AppendResult::NoMemory;
        if (m_length) std::memcpy(fresh, m_text, m_length * sizeof(char16_t));
        delete[] m_text;
        m_text = fresh;
        m_capacity = static_cast<uint32_t>(capacity);
    }
    if (length) std::memcpy(m_text + m_length, text, length * sizeof(char16_t));
    m_length = static_cast<uint32_t>(needed);
    m_text[m_length] = 0;
    return AppendResult::Appended;
}

void GrowableText::Clear()
{
    m_length = 0;
    if (m_text) m_text[0] = 0;
}

void GrowableText::Release()
{
    delete[] m_text;
    m_text = nullptr;
    m_length = m_capacity = 0;
}
