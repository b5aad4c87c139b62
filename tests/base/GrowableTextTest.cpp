#include "base/GrowableText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Each row appends pieces of the given lengths and names the capacity after each one, worked out
// by hand from the growth rule (at least text + spare; twice text + spare - 1; at least minimum).
struct GrowthCase {
    const char* name;
    GrowableText::Growth growth;
    std::vector<uint32_t> pieces;
    std::vector<uint32_t> capacities;
};

const GrowthCase kGrowthCases[] = {
    // 0 characters still get their terminator: 1; 3 -> 2*3 = 6; 5 (+1) fits in 6; 6 -> 2*6 = 12.
    {"TwiceTheText", {1, 0}, {0, 3, 2, 1}, {1, 6, 6, 12}},
    // text + 2 must fit: 3 -> max(2*4, 4096) = 4096; 4094 (+2) fits in 4096; 4095 -> 2*4096 = 8192.
    {"SpareAndMinimum", {2, 4096}, {3, 4091, 1}, {4096, 4096, 8192}},
};

TEST(GrowableText, GrowsByTheRule)
{
    for (const GrowthCase& c : kGrowthCases) {
        SCOPED_TRACE(c.name);
        GrowableText text;
        EXPECT_EQ(text.Data(), nullptr);
        std::u16string expected;
        for (size_t i = 0; i < c.pieces.size(); ++i) {
            const std::u16string piece(c.pieces[i], static_cast<char16_t>(u'a' + i));
            ASSERT_EQ(text.Append(piece.data(), c.pieces[i], c.growth), GrowableText::AppendResult::Appended);
            expected += piece;
            EXPECT_EQ(text.Capacity(), c.capacities[i]) << "after piece " << i;
            ASSERT_NE(text.Data(), nullptr);
            EXPECT_EQ(std::u16string(text.Data()), expected); // terminated after the text
            EXPECT_EQ(text.Length(), expected.size());
        }
    }
}

TEST(GrowableText, ClearKeepsTheBufferReleaseFreesIt)
{
    constexpr GrowableText::Growth kTwice{1, 0};
    GrowableText text;
    ASSERT_EQ(text.Append(u"abcd", 4, kTwice), GrowableText::AppendResult::Appended);
    EXPECT_EQ(text.Capacity(), 8u);
    text.Clear();
    EXPECT_EQ(text.Length(), 0u);
    EXPECT_EQ(text.Capacity(), 8u);
    EXPECT_EQ(text.Data()[0], u'\0');
    ASSERT_EQ(text.Append(u"xy", 2, kTwice), GrowableText::AppendResult::Appended);
    EXPECT_EQ(std::u16string(text.Data()), u"xy");
    text.Release();
    EXPECT_EQ(text.Data(), nullptr);
    EXPECT_EQ(text.Length(), 0u);
    EXPECT_EQ(text.Capacity(), 0u);
}

TEST(GrowableText, PastFourGigaCharactersIsTooLongAndChangesNothing)
{
    constexpr GrowableText::Growth kTwice{1, 0};
    GrowableText text;
    ASSERT_EQ(text.Append(u"ab", 2, kTwice), GrowableText::AppendResult::Appended);
    // 2 + 0xFFFFFFFD characters and a terminator ask for 2 * 0xFFFFFFFF: refused before any copy
    // (the piece is never read).
    EXPECT_EQ(GrowableText::GrownCapacity(2ull + 0xFFFFFFFDu, kTwice), 0x1FFFFFFFEull);
    EXPECT_EQ(text.Append(u"c", 0xFFFFFFFDu, kTwice), GrowableText::AppendResult::TooLong);
    EXPECT_EQ(text.Length(), 2u);
    EXPECT_EQ(text.Capacity(), 4u);
    EXPECT_EQ(std::u16string(text.Data()), u"ab");
}

} // namespace
