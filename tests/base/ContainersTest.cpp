/*
 * Unit checks of the engine containers: the aligned array's growth sequence and its alignment
 * after every move, the ordered list's add and lookup, the element-count limit per element size,
 * and the hash map's replace-on-set with case-sensitive keys.
 */
#include "base/VxContainers.h"
#include "base/VxString.h"

#include <gtest/gtest.h>

#include <vector>

namespace {
// A 16-byte-aligned element, so the array's storage alignment can be checked after each
// reallocation.
struct alignas(16) Sixteen {
    float v[4];
};
} // namespace

TEST(VxAlignedDynArray, GrowsByTheFactorOfOnePointFourOneFour)
{
    VxAlignedDynArray<Sixteen> a;
    std::vector<uint32_t> capacities = {a.Capacity()};
    for (int i = 0; i < 200; ++i) {
        a.Add(Sixteen{{float(i), 0, 0, 0}});
        if (a.Capacity() != capacities.back()) capacities.push_back(a.Capacity());
        ASSERT_EQ(reinterpret_cast<uintptr_t>(a.Data()) % 16, 0u);
    }
    // From empty the first growth gives 16, then each step is the previous capacity times about
    // 1.414, rounded down: 16 gives 22, 22 gives 31, 31 gives 43.
    EXPECT_EQ(capacities, (std::vector<uint32_t>{0, 16, 22, 31, 43, 60, 84, 118, 166, 234}));
    for (uint32_t i = 0; i < a.Size(); ++i) ASSERT_EQ(a[i].v[0], float(i)) << "elements survive each move";
}

TEST(VxDynArray, HoldsValuesInOrder)
{
    VxDynArray<VxString> list;
    list.Add(VxString(u"a"));
    list.Add(VxString(u"b"));
    EXPECT_EQ(list.Size(), 2u);
    EXPECT_EQ(list[1], VxString(u"b"));
    EXPECT_TRUE(list.Contains(VxString(u"a")));
    EXPECT_FALSE(list.Contains(VxString(u"A")));
    // AddDefault appends three empty strings and returns the index of the first of them, which is
    // the old size of 2.
    EXPECT_EQ(list.AddDefault(3), 2u);
    EXPECT_EQ(list.Size(), 5u);
    EXPECT_TRUE(list[4].IsEmpty());
}

TEST(VxDynArray, LimitFollowsElementSize)
{
    // Each limit is 0xFFFFFFFF divided by the element size, rounded down: 4-byte elements give
    // 0x3FFFFFFF.
    EXPECT_EQ(VxDynArray<uint32_t>::kMaxElements, 0x3FFFFFFFull);
    EXPECT_EQ(VxDynArray<uint16_t>::kMaxElements, 0x7FFFFFFFull);
    EXPECT_EQ(VxDynArray<void*>::kMaxElements, 0xFFFFFFFFull / sizeof(void*));
}

TEST(VxHashMap, SetFindReplace)
{
    VxHashMap<VxString, int> map;
    map.Set(VxString(u"k"), 1);
    map.Set(VxString(u"k"), 2);
    // Keys compare case-sensitively, so "K" is a second entry while the repeated "k" replaced its
    // value.
    map.Set(VxString(u"K"), 3);
    EXPECT_EQ(map.Size(), 2u);
    ASSERT_NE(map.Find(VxString(u"k")), nullptr);
    EXPECT_EQ(*map.Find(VxString(u"k")), 2);
    EXPECT_EQ(map.Find(VxString(u"x")), nullptr);
}
