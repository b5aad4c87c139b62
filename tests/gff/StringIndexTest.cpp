// The writer's shared-string index: texts found by their stored units under any hash (colliding
// ones included), through growth and reservations; the writer's string offsets against a model
// of the data block worked out here.
#include "gff/GFFWriter.h"
#include "gff/StringIndex.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

using GFF::StringIndex;

std::u16string Text(const std::string& ascii)
{
    return std::u16string(ascii.begin(), ascii.end());
}

// Hashes that make the probing work: every text in one slot chain, texts that share the slot
// but not the kept bits, and the real one.
uint64_t AllCollide(const void*, size_t) { return 0x1234; }
uint64_t SameSlotDifferentBits(const void*, size_t size) { return static_cast<uint64_t>(size) << 40; }

struct HashCase {
    const char* name;
    StringIndex::HashFunction hash;
};
const HashCase kHashes[] = {
    {"all collide", &AllCollide},
    {"same slot, different kept bits", &SameSlotDifferentBits},
    {"XXH3", &StringIndex::DefaultHash},
};

// Stores texts at made-up offsets, as the writer's data block would.
struct Store {
    std::map<uint32_t, std::u16string> texts;
    std::u16string_view operator()(uint32_t offset) const
    {
        auto it = texts.find(offset);
        return it == texts.end() ? std::u16string_view() : std::u16string_view(it->second);
    }
};

TEST(StringIndex, FindsEveryTextUnderEveryHashThroughGrowth)
{
    for (const HashCase& c : kHashes) {
        SCOPED_TRACE(c.name);
        StringIndex index(c.hash);
        Store store;
        std::vector<std::u16string> texts = {Text("a"), Text("ab"), Text("abc"), Text("abd"), Text("b"),
                                             std::u16string(u"ab\u0000c", 4), std::u16string(u"ab\u0000d", 4),
                                             u"\u00E9t\u00E9"};
        const int extra = c.hash == &AllCollide ? 600 : 5000; // one chain: quadratic probing cost
        for (int i = 0; i < extra; ++i) texts.push_back(Text("name_" + std::to_string(i)));
        uint32_t offset = 8;
        std::vector<uint32_t> offsets;
        for (const std::u16string& t : texts) {
            const uint32_t h = index.Hash(t);
            ASSERT_EQ(index.Find(t, h, store), StringIndex::kNotFound) << std::string(t.begin(), t.end());
            store.texts[offset] = t;
            index.Insert(offset, h);
            offsets.push_back(offset);
            offset += 12 + 4 * static_cast<uint32_t>(t.size() % 5);
        }
        EXPECT_EQ(index.Size(), texts.size());
        EXPECT_GE(index.Capacity(), 2 * texts.size()); // at most half full
        for (size_t i = 0; i < texts.size(); ++i)
            EXPECT_EQ(index.Find(texts[i], index.Hash(texts[i]), store), offsets[i]) << i;
        for (const char* absent : {"", "abe", "name_", "name_5000", "name_00", "A"}) {
            const std::u16string t = Text(absent);
            EXPECT_EQ(index.Find(t, index.Hash(t), store), StringIndex::kNotFound) << absent;
        }
    }
}

TEST(StringIndex, ReserveSizesTheTableAndClearKeepsIt)
{
    StringIndex index;
    EXPECT_EQ(index.Capacity(), 0u);
    index.Reserve(3000);
    EXPECT_EQ(index.Capacity(), 8192u); // the power of two that keeps 3000 at most half full
    Store store;
    for (uint32_t i = 0; i < 3000; ++i) {
        store.texts[i * 4] = Text(std::to_string(i));
        index.Insert(i * 4, index.Hash(store.texts[i * 4]));
    }
    EXPECT_EQ(index.Capacity(), 8192u); // no growth within the reservation
    index.Insert(12000, index.Hash(Text("x"))); // 3001 texts still fit in half of 8192
    EXPECT_EQ(index.Capacity(), 8192u);
    index.Clear();
    EXPECT_EQ(index.Size(), 0u);
    EXPECT_EQ(index.Capacity(), 8192u);
    EXPECT_EQ(index.Find(Text("7"), index.Hash(Text("7")), store), StringIndex::kNotFound);
    index.Reserve(10); // never shrinks
    EXPECT_EQ(index.Capacity(), 8192u);
    index.Reserve(SIZE_MAX); // an impossible hint is ignored
    EXPECT_EQ(index.Capacity(), 8192u);
}

// The writer places a new string at the next multiple of 4 (its count, then its units and a
// terminating 0) and hands out the first offset again for an equal text: whatever the index's
// size or how often it grows, the offsets follow from the texts alone.
TEST(StringIndex, WriterOffsetsFollowTheDataBlockModel)
{
    std::mt19937 random(7);
    std::vector<std::u16string> pool;
    for (int i = 0; i < 4000; ++i) {
        std::string t("s");
        t += std::to_string(i);
        t.append(random() % 9, static_cast<char>('a' + i % 26));
        pool.push_back(Text(t));
    }
    std::vector<std::u16string> sequence;
    for (int i = 0; i < 30000; ++i) sequence.push_back(pool[random() % pool.size()]);

    // The model: a top-level struct of one UINT32 (4 bytes), then the strings.
    std::vector<uint32_t> expected;
    std::map<std::u16string, uint32_t> placed;
    uint32_t end = 4;
    for (const std::u16string& t : sequence) {
        auto it = placed.find(t);
        if (it != placed.end()) {
            expected.push_back(it->second);
            continue;
        }
        const uint32_t at = (end + 3) / 4 * 4;
        placed[t] = at;
        expected.push_back(at);
        end = at + 4 + 2 * static_cast<uint32_t>(t.size() + 1);
    }

    for (size_t reserve : {size_t(0), size_t(100), size_t(5000)}) {
        SCOPED_TRACE(reserve);
        GFFWriter writer(GFF::FourCC("TEST"), GFF::FourCC("V1.0"));
        GFF::StructDefinition top;
        top.AddField(1, GFF::FieldType::UINT32);
        if (reserve) writer.ReserveStrings(reserve); // before the top-level struct: still holds
        writer.SetTopLevelStruct(top);
        for (size_t i = 0; i < sequence.size(); ++i) ASSERT_EQ(writer.CreateString(sequence[i]), expected[i]) << i;
        EXPECT_EQ(writer.GetDataBlock().Size(), end);
    }
}

} // namespace
