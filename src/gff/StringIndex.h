// StringIndex: the GFF writer's shared strings. It keeps the data-block offsets of the string
// blocks already placed and finds one by its text without a copy of the text: the caller hands
// in a reader that gives the units stored at an offset, and the index compares against those.
//
// Open addressing with linear probing over a power-of-two table of (offset, hash) slots, at most
// half full. Each slot keeps 32 bits of its text's hash, so a probe compares texts only when
// those bits agree, and growing moves the slots by their stored bits without reading a text
// again. The hash is XXH3 (64 bits) unless a test hands in another.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace GFF {

class StringIndex {
public:
    using HashFunction = uint64_t (*)(const void* bytes, size_t size);
    static constexpr uint32_t kNotFound = 0xFFFFFFFFu;

    // XXH3 over the bytes.
    static uint64_t DefaultHash(const void* bytes, size_t size);

    explicit StringIndex(HashFunction hash = &DefaultHash) : m_hash(hash) {}

    // The 32 bits of a text's hash that the slots keep.
    uint32_t Hash(std::u16string_view text) const
    {
        const uint64_t h = m_hash(text.data(), text.size() * sizeof(char16_t));
        return static_cast<uint32_t>(h ^ (h >> 32));
    }

    // The offset of a stored text equal to `text` (whose Hash is `hash`), or kNotFound.
    // `stored(offset)` returns the text at an offset as a std::u16string_view.
    template <typename Stored>
    uint32_t Find(std::u16string_view text, uint32_t hash, const Stored& stored) const
    {
        if (m_slots.empty()) return kNotFound;
        const size_t mask = m_slots.size() - 1;
        for (size_t i = hash & mask;; i = (i + 1) & mask) {
            const Slot& s = m_slots[i];
            if (s.offset == kNotFound) return kNotFound;
            if (s.hash == hash) {
                const std::u16string_view there = stored(s.offset);
                if (there.size() == text.size() &&
                    (text.empty() || std::memcmp(there.data(), text.data(), text.size() * sizeof(char16_t)) == 0))
                    return s.offset;
            }
        }
    }

    // Records a text placed at `offset` (not kNotFound) whose Hash is `hash`; the caller has
    // found no equal text first.
    void Insert(uint32_t offset, uint32_t hash);

    // Room for `count` texts in all without growing.
    void Reserve(size_t count);
    // Forgets every text; the table keeps its size.
    void Clear();
    size_t Size() const { return m_count; }
    size_t Capacity() const { return m_slots.size(); } // slots, a power of two (or 0)

private:
    struct Slot {
        uint32_t offset;
        uint32_t hash;
    };
    void Rebuild(size_t slots);

    HashFunction m_hash;
    std::vector<Slot> m_slots;
    size_t m_count = 0;
};

} // namespace GFF
