// The scan thread: text handed over in pieces of any size reaches the scanners whole and in
// order, through chunks much smaller than the text, and a scanner that goes away unfinished is
// let go of.
#include "geometry/ScanThread.h"
#include "geometry/MeshFormat.h"

#include "GeometryTestSupport.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace Geometry;
using GeometryTest::Load;

namespace {

// Tiny chunks, so that a few numbers already cross several chunk ends and fill every chunk.
std::unique_ptr<ScanThread> StartSmall(size_t chunkCharacters, unsigned chunks)
{
    ScanThreadSettings settings;
    settings.minimumInput = 0;
    settings.chunkCharacters = chunkCharacters;
    settings.chunks = chunks;
    return ScanThread::Start(settings);
}

// How the pieces are handed over: all as 16-bit text, all as 8-bit text (the text is ASCII), or
// the two by turns (a 16-bit piece ends a chunk of 8-bit text, an 8-bit piece goes on in a
// chunk of 16-bit text).
enum class Widths { Sixteen, Eight, ByTurns };

// The text in pieces of `piece` characters (the last one shorter).
template <typename Scanner>
void FeedInPieces(ScanThread& thread, Scanner& scanner, const std::u16string& text, size_t piece,
                  Widths widths = Widths::Sixteen)
{
    for (size_t at = 0, i = 0; at < text.size(); at += piece, ++i) {
        const size_t n = text.size() - at < piece ? text.size() - at : piece;
        if (widths == Widths::Sixteen || (widths == Widths::ByTurns && i % 2 == 0)) {
            thread.Feed(scanner, text.data() + at, n);
        } else {
            const std::string narrow(text.begin() + static_cast<std::ptrdiff_t>(at),
                                     text.begin() + static_cast<std::ptrdiff_t>(at + n));
            thread.Feed(scanner, narrow.data(), n);
        }
    }
}

} // namespace

TEST(ScanThread, TextCrossingChunkEndsIsScannedWholeAndInOrder)
{
    // Values by hand; the text is long enough to fill every chunk many times over.
    const std::u16string unit = u"1.5 -2 3e1\n0.25 ";
    const std::vector<float> expectedUnit = {1.5f, -2.0f, 30.0f, 0.25f};
    std::u16string text;
    for (int i = 0; i < 20; ++i) text += unit;
    text += u"7"; // open at the end: counts at Finish
    struct Case {
        size_t chunkCharacters;
        unsigned chunks;
        size_t piece;
        Widths widths = Widths::Sixteen;
    };
    const Case cases[] = {{1, 1, 1},
                          {3, 2, 5},
                          {7, 4, 2},
                          {16, 3, 300},
                          {128 * 1024, 4, 13},
                          {1, 1, 1, Widths::Eight},
                          {3, 2, 5, Widths::Eight},
                          {16, 3, 300, Widths::Eight},
                          {1, 2, 1, Widths::ByTurns},
                          {3, 2, 5, Widths::ByTurns},
                          {7, 4, 2, Widths::ByTurns},
                          {16, 3, 7, Widths::ByTurns},
                          {128 * 1024, 4, 13, Widths::ByTurns}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "chunk " << c.chunkCharacters << " x" << c.chunks << ", pieces of " << c.piece
                                        << ", widths " << static_cast<int>(c.widths));
        std::unique_ptr<ScanThread> thread = StartSmall(c.chunkCharacters, c.chunks);
        ASSERT_TRUE(thread);
        std::vector<float> values(100, -99.0f);
        FloatScanner floats;
        floats.Begin(values.data(), values.size());
        FeedInPieces(*thread, floats, text, c.piece, c.widths);
        thread->Finish(&floats);
        floats.Finish();
        ASSERT_EQ(floats.GetCount(), 81u);
        for (size_t i = 0; i < 80; ++i) ASSERT_EQ(values[i], expectedUnit[i % 4]) << i;
        EXPECT_EQ(values[80], 7.0f);
        EXPECT_EQ(values[81], -99.0f); // nothing beyond the count

        // Index text through the same thread afterwards.
        std::vector<uint8_t> bytes(4 * 8, 0xEE);
        IndexScanner indices;
        indices.Begin(kIndex32, bytes.data(), 8, u"test");
        FeedInPieces(*thread, indices, u"12 345\n6,70000 4294967296 9", c.piece, c.widths);
        thread->Finish(&indices);
        indices.Finish();
        ASSERT_EQ(indices.GetCount(), 6u);
        const uint32_t expected[] = {12, 345, 6, 70000, 0xFFFFFFFFu, 9};
        for (size_t i = 0; i < 6; ++i) EXPECT_EQ(Load<uint32_t>(bytes.data() + 4 * i), expected[i]) << i;
    }
}

TEST(ScanThread, SwitchingScannersKeepsEachOnesTextInOrder)
{
    // A float stream's text interrupted by an index stream's: the number open at the switch
    // ("2") goes on with the float text that follows ("5"), as on one thread.
    std::unique_ptr<ScanThread> thread = StartSmall(3, 2);
    ASSERT_TRUE(thread);
    std::vector<float> values(4, -99.0f);
    FloatScanner floats;
    floats.Begin(values.data(), values.size());
    std::vector<uint8_t> bytes(2 * 4, 0);
    IndexScanner indices;
    indices.Begin(kIndex16, bytes.data(), 4, u"test");

    thread->Feed(floats, u"1 2", 3);
    thread->Feed(indices, u"3 70000 4", 9);
    thread->Feed(floats, u"5 -0.5", 6);
    thread->Feed(indices, u"1", 1);
    thread->Finish(&floats);
    thread->Finish(&indices);
    floats.Finish();
    indices.Finish();
    ASSERT_EQ(floats.GetCount(), 3u);
    EXPECT_EQ(values[0], 1.0f);
    EXPECT_EQ(values[1], 25.0f);
    EXPECT_EQ(values[2], -0.5f);
    ASSERT_EQ(indices.GetCount(), 3u);
    EXPECT_EQ(Load<uint16_t>(bytes.data()), 3u);
    EXPECT_EQ(Load<uint16_t>(bytes.data() + 2), 0xFFFFu); // above Index16's range
    EXPECT_EQ(Load<uint16_t>(bytes.data() + 4), 41u);     // "4" then "1": one number
}

TEST(ScanThread, DroppedScannerIsLetGoAndTheThreadGoesOn)
{
    std::unique_ptr<ScanThread> thread = StartSmall(4, 2);
    ASSERT_TRUE(thread);
    {
        // A scanner whose text stops mid-stream (a document cut short): dropped with chunks
        // still handed over, then destroyed with its room. The sanitizer build sees any touch
        // after that.
        auto room = std::make_unique<std::vector<float>>(1000, 0.0f);
        auto doomed = std::make_unique<FloatScanner>();
        doomed->Begin(room->data(), room->size());
        std::u16string text;
        for (int i = 0; i < 500; ++i) text += u"1.25 ";
        thread->Feed(*doomed, text.data(), text.size());
        thread->Drop(doomed.get());
        doomed.reset();
        room.reset();
    }
    std::vector<float> values(2, 0.0f);
    FloatScanner floats;
    floats.Begin(values.data(), values.size());
    thread->Feed(floats, u"8 9", 3);
    thread->Finish(&floats);
    floats.Finish();
    EXPECT_EQ(floats.GetCount(), 2u); // nothing of the dropped text reached it
    EXPECT_EQ(values[0], 8.0f);
    EXPECT_EQ(values[1], 9.0f);

    // A thread destroyed with text still handed over stops and joins without scanning it.
    std::vector<float> late(1000, 0.0f);
    FloatScanner last;
    last.Begin(late.data(), late.size());
    std::u16string text;
    for (int i = 0; i < 300; ++i) text += u"2 ";
    thread->Feed(last, text.data(), text.size());
    thread.reset();
}
