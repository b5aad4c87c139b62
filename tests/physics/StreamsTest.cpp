// The memory streams: growth rule and counters, machine-order stores, bounds of the read
// stream, and the assertions of misuse.
#include "PhysicsTestSupport.h"

#include <cstring>

using namespace Physics;
using namespace PhysicsTest;

namespace {

// One table row: the sizes handed to StoreBuffer in order, then the capacity, used count and
// number of growths the write stream must report afterwards.
struct GrowthCase {
    const char* name;
    std::vector<uint32_t> stores; // sizes stored one after the other
    uint32_t capacity;
    uint32_t used;
    uint32_t growths;
};

} // namespace

TEST(MemoryWriteStream, GrowsByTheRule)
{
    // The rows trace the growth rule. A first store of 10 bytes reserves 4096, while one of 10000
    // reserves just 10000. With 4000 of 4096 used, a 200-byte store no longer fits, so capacity
    // becomes 4096 + 4000 + 200 = 8296 with a second growth. A store of 4000 then 96 fills 4096
    // exactly without growing, and zero-byte stores never allocate.
    const GrowthCase cases[] = {
        {"small first store takes 4096", {10}, 4096, 10, 1},
        {"large first store takes exactly its size", {10000}, 10000, 10000, 1},
        {"overflowing 4000 of 4096 by 200 gives 4096 + 4000 + 200", {4000, 200}, 8296, 4200, 2},
        {"a store that still fits does not grow", {4000, 96}, 4096, 4096, 1},
        {"zero bytes into an empty stream allocate nothing", {0}, 0, 0, 0},
        {"zero bytes into a full stream allocate nothing", {4096, 0}, 4096, 4096, 1},
    };
    for (const GrowthCase& c : cases) {
        MemoryWriteStream s;
        std::vector<uint8_t> expected;
        for (uint32_t n : c.stores) {
            std::vector<uint8_t> bytes(n);
            // Each byte holds its position in the whole stream (mod 256), so the later memcmp
            // catches data lost or reordered when the buffer moves on growth.
            for (uint32_t i = 0; i < n; ++i) bytes[i] = uint8_t(expected.size() + i);
            s.StoreBuffer(bytes.data(), n);
            expected.insert(expected.end(), bytes.begin(), bytes.end());
        }
        EXPECT_EQ(s.GetCapacity(), c.capacity) << c.name;
        EXPECT_EQ(s.GetUsed(), c.used) << c.name;
        EXPECT_EQ(s.GetGrowths(), c.growths) << c.name;
        // An empty stream has never allocated, so its buffer must stay null.
        if (c.used) {
            ASSERT_NE(s.GetBuffer(), nullptr);
            EXPECT_EQ(std::memcmp(s.GetBuffer(), expected.data(), c.used), 0) << c.name << ": bytes kept across growth";
        } else {
            EXPECT_EQ(s.GetBuffer(), nullptr) << c.name;
        }
        // other starts nonzero so the check proves GetMemoryFootprint writes it rather than
        // leaving it alone.
        uint32_t bytes = 0, other = 7;
        s.GetMemoryFootprint(bytes, other);
        // The write stream counts a fixed 24 bytes plus its capacity, not its used bytes.
        EXPECT_EQ(bytes, 24 + c.capacity) << c.name;
        EXPECT_EQ(other, 0u);
    }
}

TEST(MemoryWriteStream, TypedStoresUseMachineOrderAndCloneCopies)
{
    MemoryStream s;
    // The stores chain because each one returns the stream.
    s.StoreByte(0xAB).StoreWord(0x1234).StoreDword(0xDEADBEEF).StoreFloat(1.5f).StoreDouble(-2.25);
    ASSERT_EQ(s.GetSize(), 1u + 2 + 4 + 4 + 8);
    // The expected bytes are copied from native values, so the test holds on either byte order:
    // each store must copy the value's own bytes, 1 + 2 + 4 + 4 + 8 = 19 in all.
    uint8_t expected[19];
    const uint8_t b = 0xAB;
    const uint16_t w = 0x1234;
    const uint32_t d = 0xDEADBEEF;
    const float f = 1.5f;
    const double g = -2.25;
    std::memcpy(expected, &b, 1);
    std::memcpy(expected + 1, &w, 2);
    std::memcpy(expected + 3, &d, 4);
    std::memcpy(expected + 7, &f, 4);
    std::memcpy(expected + 11, &g, 8);
    EXPECT_EQ(std::memcmp(s.GetData(), expected, 19), 0);

    uint32_t bytes = 0, other = 1;
    s.GetMemoryFootprint(bytes, other);
    // The MemoryStream adds 8 bytes to its write stream's 24 + 4096.
    EXPECT_EQ(bytes, 8u + 24u + 4096u);
    EXPECT_EQ(other, 0u);

    // Clone hands back a new stream that the unique_ptr owns; it must have a buffer of its own
    // with the same capacity, growth count and 19 bytes.
    std::unique_ptr<MemoryStream> copy(s.Clone());
    ASSERT_TRUE(copy);
    EXPECT_NE(copy->GetData(), s.GetData());
    EXPECT_EQ(copy->GetWriteStream()->GetCapacity(), 4096u);
    EXPECT_EQ(copy->GetWriteStream()->GetGrowths(), 1u);
    ASSERT_EQ(copy->GetSize(), 19u);
    EXPECT_EQ(std::memcmp(copy->GetData(), expected, 19), 0);
}

TEST(MemoryReadStream, ReadsExactlyItsBytes)
{
    MemoryStream s;
    s.StoreDword(0x01020304).StoreWord(0x0506).StoreByte(7).StoreDouble(3.0).StoreFloat(4.0f);
    const uint32_t n = s.GetSize();
    // The read stream covers exactly the bytes stored in s, and each read below advances its
    // offset by the width read.
    MemoryReadStream r = CreateReadStream(s);
    EXPECT_EQ(r.GetSize(), n);
    EXPECT_EQ(r.GetReadableBytes(), n);
    EXPECT_EQ(r.ReadDword(), 0x01020304u);
    EXPECT_EQ(r.ReadWord(), 0x0506u);
    EXPECT_EQ(r.ReadByte(), 7u);
    EXPECT_EQ(r.ReadDouble(), 3.0);
    uint8_t last[4];
    // The float is taken as raw bytes and copied into a float, which checks ReadBuffer against the
    // stored machine-order bytes.
    r.ReadBuffer(last, 4);
    float f;
    std::memcpy(&f, last, 4);
    EXPECT_EQ(f, 4.0f);
    EXPECT_EQ(r.GetOffset(), n);
    EXPECT_EQ(r.GetReadableBytes(), 0u);
}

// Reading in place hands out the next bytes where they are and takes them, as a read would;
// what does not fit is null and takes nothing (without the past-the-end assertion).
TEST(MemoryReadStream, ReadInPlaceLendsWhatFits)
{
    const uint8_t bytes[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    // Each row gives the bytes taken first, the size then asked of ReadInPlace, and whether a
    // pointer comes back. {10, 0} lends an empty span at the very end; {1, 0xFFFFFFFF} must not
    // fit even though 1 + size wraps in 32 bits.
    const struct {
        uint32_t skip, size;
        bool lent;
    } cases[] = {{0, 4, true}, {3, 7, true}, {0, 10, true}, {10, 0, true}, {6, 5, false}, {0, 11, false},
                 {10, 1, false}, {1, 0xFFFFFFFFu, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "skip " << c.skip << ", size " << c.size);
        // The stream is const yet its offset moves, so ReadInPlace is a const member that advances
        // the offset.
        const MemoryReadStream r(bytes, 10);
        if (c.skip) {
            ASSERT_EQ(r.ReadInPlace(c.skip), bytes);
        }
        const uint8_t* lent = r.ReadInPlace(c.size);
        EXPECT_EQ(lent, c.lent ? bytes + c.skip : nullptr);
        // A refused request leaves the offset where the skip put it.
        EXPECT_EQ(r.GetOffset(), c.lent ? c.skip + c.size : c.skip);
    }
}

// Each misuse ends the run through the assertion, with its message in the log.
TEST(MemoryStreamsDeathTest, MisuseAsserts)
{
    // The threadsafe style re-executes the test binary for each death case, so every child starts
    // from a fresh process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // s holds 8 bytes, and each child works on its own process, so no case sees another case's
    // reads.
    MemoryStream s;
    s.StoreDword(1).StoreDword(2);
    // Two dwords use up all 8 bytes, so the byte read is the one past the end.
    EXPECT_EXIT(
        {
            LogToStandardError();
            MemoryReadStream r = CreateReadStream(s);
            r.ReadDword();
            r.ReadDword();
            r.ReadByte();
        },
        ::testing::ExitedWithCode(1), "MemoryReadStream\\([0-9]+\\): ERROR: Read past end of the buffer\\.");
    // Asking 9 bytes of 8 fails as a whole.
    EXPECT_EXIT(
        {
            LogToStandardError();
            MemoryReadStream r = CreateReadStream(s);
            uint8_t big[9];
            r.ReadBuffer(big, 9);
        },
        ::testing::ExitedWithCode(1), "Read past end of the buffer\\.");
    EXPECT_EXIT(
        {
            LogToStandardError();
            s.GetWriteStream()->ReadDword();
        },
        ::testing::ExitedWithCode(1), "MemoryWriteStream\\([0-9]+\\): ERROR: MemoryWriteStream - Read not supported");
    EXPECT_EXIT(
        {
            LogToStandardError();
            MemoryReadStream r = CreateReadStream(s);
            r.StoreDword(3);
        },
        ::testing::ExitedWithCode(1), "MemoryReadStream\\([0-9]+\\): ERROR: MemoryReadStream - Write not supported");
    // Creating a read stream over a stream that stored nothing asserts at once.
    EXPECT_EXIT(
        {
            LogToStandardError();
            MemoryStream empty;
            MemoryReadStream r = CreateReadStream(empty);
        },
        ::testing::ExitedWithCode(1), "MemoryReadStream\\([0-9]+\\): ERROR: MemoryReadStream - No data to read");
}
