// Damaged files: the reader and both conversions stay inside the bytes they were handed and
// refuse what cannot be converted; deep and cyclic files that are sound still convert.
#include "gff/GFFReader.h"
#include "GFFRoundTripFiles.h"
#include "GFFTestSupport.h"
#include "gff/GFFWriter.h"

#include <gtest/gtest.h>

#include <memory>

using namespace GFFTest;
using GFF::FourCC;
namespace FT = GFF::FieldType;

namespace {

// Exactly `size` bytes on the heap, so that AddressSanitizer sees any read past the end.
struct ExactBuffer {
    // Allocates one byte when n is 0, so an empty prefix still gets a real allocation, while size
    // keeps the true count that callers hand to the code under test; the spare byte is never
    // offered as file bytes.
    ExactBuffer(const uint8_t* bytes, size_t n) : size(n), data(new uint8_t[n ? n : 1]) { std::memcpy(data.get(), bytes, n); }
    size_t size;
    std::unique_ptr<uint8_t[]> data;
};

// Reads everything the reader offers, breadth first, with a cap on the structs visited.
void ReadEverything(const uint8_t* bytes, uint32_t size)
{
    // Walks the file breadth first from the top-level struct; the cap of 2000 queued handles ends
    // the walk even when references form a cycle, which would otherwise refill the queue forever.
    GFFReader r(bytes, size);
    std::vector<GFFReader::StructHandle> queue{r.GetTopLevelStruct()};
    for (size_t next = 0; next < queue.size() && next < 2000; ++next) {
        const GFFReader::StructHandle h = queue[next];
        // At most 64 field definitions per struct type; the loop ends at the first index the
        // reader has no definition for.
        for (uint32_t i = 0; i < 64; ++i) {
            const GFFReader::Field def = r.GetFieldDefinition(h.structType, i);
            if (!def) break;
            // The definition is looked up again in this struct by label, and a label the struct
            // does not resolve is skipped rather than ending the walk.
            const GFFReader::Field f = r.FindField(h, def->label);
            if (!f) continue;
            // Struct lists are queued whether they hold references or structs in place, at most 16
            // elements each, so one huge count cannot flood the queue.
            if (GFF::IsList(f->type) && GFF::IsStruct(f->type)) {
                const GFFReader::StructList l =
                    GFF::IsReference(f->type) ? r.GetReferenceList(h, f) : r.GetStructList(h, f);
                for (uint32_t e = 0; e < l.GetCount() && e < 16; ++e) queue.push_back(l[e]);
            } else if (GFF::IsList(f->type)) {
                // Other lists are read as raw bytes; summing into a volatile forces every element
                // to be loaded, so a view reaching past the buffer shows up as a real read.
                const GFFReader::ListView v = r.GetList<uint8_t>(h, f);
                volatile uint8_t sink = 0;
                for (uint32_t e = 0; e < v.GetCount(); ++e) sink = sink + v.GetElements()[e];
            } else if (GFF::IsEmbeddedStruct(f->type)) {
                // An embedded struct lies inside its parent, so its handle is the parent's offset
                // plus the field's offset, with the type taken from the field's type word.
                queue.push_back(GFFReader::StructHandle{GFF::TypeId(f->type), h.offset + f->offset});
            } else {
                // Plain values are read twice, as 4 bytes and as a 64-byte matrix, so both a small
                // and a wide read are tried at the field's offset; the results are thrown away.
                r.Get<uint32_t>(h, f, 0);
                r.Get<GFF::Matrix4x4f>(h, f, GFF::Matrix4x4f{});
            }
        }
    }
}

// Builds a file through the writer in the given platform's byte order and copies the output into
// its own Bytes, so the result outlives the writer.
Bytes Build(const std::function<void(GFFWriter&)>& build, uint32_t platform)
{
    LogLines quiet;
    GFFWriter w(FourCC("TEST"), FourCC("V1.0"));
    build(w);
    const GFFWriter::Output out = w.GenerateOutput(platform);
    return Bytes(out.data, out.data + out.size);
}

// Writes the word in the host's byte order through memcpy, so an offset that is not a multiple of
// 4 is no problem; putBe below swaps it for big-endian files.
void Put32(Bytes& b, size_t at, uint32_t v) { std::memcpy(b.data() + at, &v, 4); }

} // namespace

TEST(GFFDamaged, EveryTruncationIsRefusedOrConvertedInBounds)
{
    LogLines quiet;
    for (const RoundTripFile& f : RoundTripFiles()) {
        const Bytes pc = Build(f.build, GFF::kPlatformPC);
        const Bytes x360 = Build(f.build, GFF::kPlatformX360);
        // The data offset is the header word at 24, read in PC order.
        const uint32_t dataOffset = Le32(pc, 24);
        for (size_t n = 0; n < pc.size(); ++n) {
            ExactBuffer a(pc.data(), n);
            ExactBuffer b(x360.data(), n);
            const bool to = GFFWriter::ConvertToBigEndian(a.data.get(), static_cast<uint32_t>(n));
            const bool from = GFFWriter::ConvertFromBigEndian(b.data.get(), static_cast<uint32_t>(n));
            // A prefix that ends at or before the data offset cannot hold the whole tables and a
            // data block, so both directions must refuse it; longer prefixes may convert or not,
            // and only staying in bounds is checked.
            if (n <= dataOffset) {
                EXPECT_FALSE(to) << f.name << " at " << n;
                EXPECT_FALSE(from) << f.name << " at " << n;
            }
            // A fresh copy, because conversion rewrote a in place.
            ExactBuffer c(pc.data(), n);
            ReadEverything(c.data.get(), static_cast<uint32_t>(n));
        }
        // Clears the captured lines after each file so the log does not grow over every prefix.
        quiet.lines.clear();
    }
}

TEST(GFFDamaged, BrokenTablesAndDataAreRefusedWithTheFault)
{
    // Starting point: the "lists" round-trip file; each case breaks one thing.
    const RoundTripFile& lists = RoundTripFiles()[2];
    const Bytes pc = Build(lists.build, GFF::kPlatformPC);
    Bytes x360 = Build(lists.build, GFF::kPlatformX360);
    std::memcpy(x360.data() + 8, "PC  ", 4); // no platform warning in the counts below
    // Header words: struct count at 20, data offset at 24; struct definitions start at 28, 16
    // bytes each, holding type code, field count, field table offset and struct size, so 28 + 8 is
    // the top struct's field table.
    const uint32_t structCount = Le32(pc, 20);
    const uint32_t dataOffset = Le32(pc, 24);
    const uint32_t topFields = Le32(pc, 28 + 16 * 0 + 8);
    // Field 1 of the top-level struct (label order) is the UINT8 list; 5 the struct list.
    const uint32_t byteListField = topFields;
    // Field definitions are 12 bytes: label, type word at +4, offset at +8; the top struct's data
    // starts at the data offset, so the list's offset word sits at dataOffset plus the field's
    // offset.
    const uint32_t byteListFieldOffset = Le32(pc, byteListField + 8);
    const uint32_t byteListOffset = Le32(pc, dataOffset + byteListFieldOffset);
    // Four definitions past the first, 12 bytes each.
    const uint32_t structListField = topFields + 4 * 12;

    // Positions are the same in both byte orders; `put` writes a number in the file's order.
    using Put = std::function<void(Bytes&, size_t, uint32_t)>;
    // Each case damages one spot and names the fault text the converter must report.
    struct Case {
        const char* name;
        std::function<void(Bytes&, const Put&)> damage;
        const char16_t* fault;
    };
    const Case cases[] = {
        {"header only", [](Bytes& b, const Put&) { b.resize(28); }, u"struct count beyond the file"},
        {"no struct definitions", [](Bytes& b, const Put& put) { put(b, 20, 0); }, u"no struct definitions"},
        {"struct count beyond the file", [](Bytes& b, const Put& put) { put(b, 20, 0x10000000); }, u"struct count beyond the file"},
        {"data offset beyond the file", [](Bytes& b, const Put& put) { put(b, 24, static_cast<uint32_t>(b.size()) + 1); }, u"data offset outside the file"},
        {"data offset inside the struct table", [](Bytes& b, const Put& put) { put(b, 24, 30); }, u"data offset outside the file"},
        {"field table past the data offset", [&](Bytes& b, const Put& put) { put(b, 28 + 8, dataOffset - 4); }, u"field definitions outside the tables"},
        {"field count too large", [](Bytes& b, const Put& put) { put(b, 28 + 4, 0x40000000); }, u"field definitions outside the tables"},
        {"field tables overlap", [&](Bytes& b, const Put& put) { put(b, 28 + 16 + 8, topFields); }, u"field definition tables overlap"},
        {"struct size 0", [](Bytes& b, const Put& put) { put(b, 28 + 16 + 12, 0); }, u"struct size 0"},
        {"struct contains itself", [&](Bytes& b, const Put& put) { put(b, byteListField + 4, GFF::StructType(0)); }, u"a struct type contains itself"},
        {"embedded struct type undefined", [&](Bytes& b, const Put& put) { put(b, byteListField + 4, GFF::StructType(structCount)); }, u"embedded struct of an undefined type"},
        {"list count beyond the data", [&](Bytes& b, const Put& put) { put(b, dataOffset + byteListOffset, 0xFFFFFFF0u); }, u"list longer than the data"},
        {"list offset beyond the data", [&](Bytes& b, const Put& put) { put(b, dataOffset + byteListFieldOffset, 0x7FFFFFF0u); }, u"list outside the data"},
        {"list of an undefined struct type", [&](Bytes& b, const Put& put) { put(b, structListField + 4, GFF::StructListType(structCount + 3)); }, u"list of an undefined struct type"},
        {"field offset beyond the data", [&](Bytes& b, const Put& put) { put(b, byteListField + 8, 0x7FFFFFFF); }, u"field outside the data"},
    };
    // Both writers take the value in host order; putBe swaps it so the big-endian copy holds the
    // same number in its own order.
    const Put putLe = [](Bytes& b, size_t at, uint32_t v) { Put32(b, at, v); };
    const Put putBe = [](Bytes& b, size_t at, uint32_t v) { Put32(b, at, __builtin_bswap32(v)); };
    for (const Case& c : cases) {
        for (int direction = 0; direction < 2; ++direction) {
            // Direction 0 damages the PC file and converts it to big-endian; direction 1 damages
            // the big-endian file and converts it back.
            Bytes file = direction == 0 ? pc : x360;
            c.damage(file, direction == 0 ? putLe : putBe);
            ExactBuffer buffer(file.data(), file.size());
            LogLines log;
            const uint32_t n = static_cast<uint32_t>(file.size());
            const bool ok = direction == 0 ? GFFWriter::ConvertToBigEndian(buffer.data.get(), n)
                                           : GFFWriter::ConvertFromBigEndian(buffer.data.get(), n);
            EXPECT_FALSE(ok) << c.name << " direction " << direction;
            // Exactly one warning with this fault must appear; the last captured line is printed
            // to show what came out instead.
            EXPECT_EQ(log.Count(std::u16string(u"GFFWriter(1010): WARNING: Damaged GFF file, not converted: ") + c.fault), 1u)
                << c.name << " direction " << direction << " got: "
                << (log.lines.empty() ? std::string() : std::string(log.lines.back().begin(), log.lines.back().end()));
            // The reader is also run over the damaged PC copy in an exact-size buffer.
            if (direction == 0) {
                ExactBuffer again(file.data(), file.size());
                ReadEverything(again.data.get(), n);
            }
        }
    }
}

TEST(GFFDamaged, DeepSoundFilesConvertWithoutRecursion)
{
    // A chain of 200000 structs, each referencing the next, and a list nested 200000 deep.
    const uint32_t depth = 200000;
    const Bytes pc = Build(
        [&](GFFWriter& w) {
            // Struct type 1 has a reference to its own type, a list of its own type and a UINT32
            // holding its number in the chain.
            GFF::StructDefinition link;
            link.typeCode = FourCC("link");
            link.AddField(1, GFF::ReferenceTo(GFF::StructType(1)));
            link.AddField(2, GFF::StructListType(1));
            link.AddField(3, FT::UINT32);
            w.AddStructWithLayout(link);
            GFF::StructDefinition top;
            top.AddField(1, GFF::ReferenceTo(GFF::StructType(1)));
            top.AddField(2, GFF::StructListType(1));
            w.SetTopLevelStruct(top);
            // Each new struct gets its index in field 3, and the previous struct's field 1
            // references it, giving a chain 200000 long from the top-level struct.
            GFFWriter::StructHandle prev = w.GetTopLevelStruct();
            for (uint32_t i = 0; i < depth; ++i) {
                GFFWriter::StructHandle next = w.GetStruct(w.CreateStruct(1));
                next.Set(next.FindField(3), i);
                prev.SetReference(prev.FindField(1), next);
                prev = next;
            }
            // Each one-element list is referenced from the current holder's field 2, and its
            // element becomes the next holder, so the lists nest 200000 deep.
            GFFWriter::StructHandle holder = w.GetTopLevelStruct();
            for (uint32_t i = 0; i < depth; ++i) {
                const uint32_t list = w.CreateStructList(1, 1);
                holder.SetReference(holder.FindField(2), list);
                holder = w.GetStructList(list)[0];
                holder.Set(holder.FindField(3), i);
            }
        },
        GFF::kPlatformPC);
    LogLines quiet;
    Bytes file = pc;
    // The platform word is set away from PC before converting and set back to PC before the final
    // comparison.
    std::memcpy(file.data() + 8, "PS3 ", 4);
    ASSERT_TRUE(GFFWriter::ConvertToBigEndian(file.data(), static_cast<uint32_t>(file.size())));
    // The last four bytes of the converted file read as a big-endian word must be the innermost
    // element's number, 199999.
    EXPECT_EQ(Be32(file, file.size() - 4), depth - 1); // the innermost list element's number
    ASSERT_TRUE(GFFWriter::ConvertFromBigEndian(file.data(), static_cast<uint32_t>(file.size())));
    std::memcpy(file.data() + 8, "PC  ", 4);
    // Converting there and back must give the writer's bytes exactly.
    EXPECT_EQ(file, pc);
}

TEST(GFFDamaged, ExponentialEmbeddingIsRefusedQuickly)
{
    // Struct type k embeds type k-1 twice at offset 0: 2^40 fields in a 1-byte struct.
    const Bytes pc = Build(
        [](GFFWriter& w) {
            GFF::StructDefinition leaf;
            leaf.typeCode = FourCC("leaf");
            // Each level is 4 bytes yet embeds the level below twice at offset 0, so 40 levels
            // name 2^40 leaf fields over the same 4 bytes.
            leaf.structSize = 4;
            leaf.AddField(1, FT::UINT32, 0);
            uint32_t below = w.AddStruct(leaf);
            for (int k = 0; k < 40; ++k) {
                GFF::StructDefinition twice;
                twice.typeCode = FourCC("twic");
                twice.structSize = 4;
                twice.AddField(1, GFF::StructType(below), 0);
                twice.AddField(2, GFF::StructType(below), 0);
                twice.AddField(3, FT::UINT8, static_cast<uint32_t>(k % 4)); // keeps the definitions distinct
                // A label unique to each level.
                twice.AddField(4 + k, FT::UINT8, 0);
                below = w.AddStruct(twice);
            }
            GFF::StructDefinition top;
            top.AddField(1, GFF::StructType(below));
            w.SetTopLevelStruct(top);
        },
        GFF::kPlatformPC);
    LogLines log;
    Bytes file = pc;
    // Conversion must be refused, and the size fault reported once.
    EXPECT_FALSE(GFFWriter::ConvertToBigEndian(file.data(), static_cast<uint32_t>(file.size())));
    EXPECT_EQ(log.Count(u"too much data for the file's size"), 1u);
}

TEST(GFFDamaged, RandomDamageStaysInBounds)
{
    // Deterministic byte damage over every round-trip file in both byte orders. The test asserts
    // nothing itself: in the plain build it only shows that nothing crashes. It means something
    // under AddressSanitizer (test.sh's sanitizer build), where any read or write outside the
    // exact-size buffers fails it.
    LogLines quiet;
    // A fixed seed and a linear congruential step make every run damage the same bytes.
    uint32_t seed = 12345;
    auto next = [&] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    for (const RoundTripFile& f : RoundTripFiles()) {
        for (uint32_t platform : {GFF::kPlatformPC, GFF::kPlatformX360}) {
            const Bytes original = Build(f.build, platform);
            for (int round = 0; round < 1500; ++round) {
                Bytes file = original;
                // One to four hits per round, each a random byte, 0xFF, or one flipped bit.
                const uint32_t hits = 1 + next() % 4;
                for (uint32_t h = 0; h < hits; ++h) {
                    const size_t at = next() % file.size();
                    const uint32_t how = next() % 3;
                    file[at] = how == 0 ? static_cast<uint8_t>(next()) : how == 1 ? 0xFF : static_cast<uint8_t>(file[at] ^ (1u << (next() % 8)));
                }
                ExactBuffer a(file.data(), file.size());
                // Each file is converted in the one direction its byte order allows.
                if (platform == GFF::kPlatformPC) GFFWriter::ConvertToBigEndian(a.data.get(), static_cast<uint32_t>(a.size));
                else GFFWriter::ConvertFromBigEndian(a.data.get(), static_cast<uint32_t>(a.size));
                // The reader gets a fresh copy of the damaged bytes, since conversion may have
                // rewritten a.
                ExactBuffer b(file.data(), file.size());
                ReadEverything(b.data.get(), static_cast<uint32_t>(b.size));
                quiet.lines.clear();
            }
        }
    }
}
