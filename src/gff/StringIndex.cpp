#include "gff/StringIndex.h"

#include <algorithm>

#define XXH_INLINE_ALL
#include <xxhash.h>

namespace GFF {

uint64_t StringIndex::DefaultHash(const void* bytes, size_t size)
{
    return XXH3_64bits(bytes, size);
}

void StringIndex::Insert(uint32_t offset, uint32_t hash)
{
    // At most half full: grow before the insertion that would pass that.
    if ((m_count + 1) * 2 > m_slots.size()) Rebuild(m_slots.empty() ? 1024 : m_slots.size() * 2);
    const size_t mask = m_slots.size() - 1;
    size_t i = hash & mask;
    while (m_slots[i].offset != kNotFound) i = (i + 1) & mask;
    m_slots[i] = Slot{offset, hash};
    ++m_count;
}

void StringIndex::Reserve(size_t count)
{
    if (count > (SIZE_MAX / sizeof(Slot)) / 4) return; // a hint; growing still works
    size_t slots = 1024;
    while (slots < count * 2) slots *= 2;
    if (slots > m_slots.size()) Rebuild(slots);
}

void StringIndex::Clear()
{
    // Keeps the table's size (a reservation made before a new top-level struct still holds).
    std::fill(m_slots.begin(), m_slots.end(), Slot{kNotFound, 0});
    m_count = 0;
}

void StringIndex::Rebuild(size_t slots)
{
    std::vector<Slot> old(slots, Slot{kNotFound, 0});
    old.swap(m_slots);
    const size_t mask = slots - 1;
    for (const Slot& s : old) {
        if (s.offset == kNotFound) continue;
        size_t i = s.hash & mask;
        while (m_slots[i].offset != kNotFound) i = (i + 1) & mask;
        m_slots[i] = s;
    }
}

} // namespace GFF
