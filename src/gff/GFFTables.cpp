/*
 * Checks a GFF file's header and its struct and field definition tables, and copies them into a
 * Tables value in the machine's byte order; on a fault it returns a Failure with a reason and an
 * offset, whose text FaultText gives. ReadTables bounds the struct table and the data offset, and
 * keeps each struct's field definitions between the struct table and the data block without
 * overlap. It gathers them into one array, and rejects embedded-struct cycles while recording the
 * deepest embedding chain.
 */
#include "gff/GFFTables.h"

#include <algorithm>
#include <utility>

namespace GFF {

namespace {

struct FaultRow {
    Fault reason;
    const char* text;
};

// One message per reason, in the order of the enum.
constexpr FaultRow kFaultRows[] = {
    {Fault::kOk, "no fault"},
    {Fault::kShorterThanHeader, "shorter than the header"},
    {Fault::kNotGff, "not a GFF V4.0 file"},
    {Fault::kUnknownPlatform, "unknown platform code"},
    {Fault::kNoStructs, "no struct definitions"},
    {Fault::kStructCountBeyondFile, "struct count beyond the file"},
    {Fault::kDataOffsetOutside, "data offset outside the file"},
    {Fault::kStructSizeZero, "struct size 0"},
    {Fault::kFieldTablesOutside, "field definitions outside the tables"},
    {Fault::kFieldTablesOverlap, "field definition tables overlap"},
    {Fault::kEmbeddedUndefinedType, "embedded struct of an undefined type"},
    {Fault::kStructContainsItself, "a struct type contains itself"},
    {Fault::kNoDataBlock, "no data block"},
    {Fault::kValueMisaligned, "value misaligned for its type"},
    {Fault::kFieldsOverlap, "fields overlap"},
    {Fault::kStringOffsetOutside, "string offset outside the data"},
    {Fault::kStringOutside, "string outside the data"},
    {Fault::kStringTooLong, "string longer than the data"},
    {Fault::kListOffsetOutside, "list offset outside the data"},
    {Fault::kListOutside, "list outside the data"},
    {Fault::kListTooLong, "list longer than the data"},
    {Fault::kListUndefinedStructType, "list of an undefined struct type"},
    {Fault::kReferenceOutside, "reference outside the data"},
    {Fault::kReferenceUndefinedStructType, "reference to an undefined struct type"},
    {Fault::kUndefinedStructType, "undefined struct type"},
    {Fault::kValueOutside, "value outside the data"},
    {Fault::kFieldOutside, "field outside the data"},
    {Fault::kTooMuchData, "too much data for the file's size"},
};
// FaultText indexes this array by the enum's value, so a reason added without a row, or rows out
// of order, stop the build here or below.
static_assert(std::size(kFaultRows) == static_cast<size_t>(Fault::kCount), "one row per reason");

constexpr bool RowsInEnumOrder()
{
    for (size_t i = 0; i < std::size(kFaultRows); ++i)
        if (static_cast<size_t>(kFaultRows[i].reason) != i) return false;
    return true;
}
static_assert(RowsInEnumOrder(), "rows in the order of the enum");

Failure Fail(Fault reason, uint64_t offset = 0) { return Failure{reason, offset}; }

} // namespace

const char* FaultText(Fault reason)
{
    const size_t i = static_cast<size_t>(reason);
    // A value past the table, such as kCount itself, gets a fixed text instead of a read beyond
    // the array.
    return i < std::size(kFaultRows) ? kFaultRows[i].text : "unknown fault";
}

Failure ReadTables(const uint8_t* bytes, uint32_t size, ByteOrder order, Tables& out)
{
    // Reset first so that every early return leaves out empty, with a struct count of 0.
    out = Tables{};
    if (!bytes || size < kHeaderSize) return Fail(Fault::kShorterThanHeader, size);
    const uint32_t platform = Load32(bytes + kHeaderPlatform);
    bool big = order == ByteOrder::kBig;
    // Only kFromPlatform checks magic, version and platform, and it takes the order from the
    // platform: PC little-endian, PS3 and X360 big-endian; an explicit order skips these checks.
    if (order == ByteOrder::kFromPlatform) {
        if (Load32(bytes + kHeaderMagic) != kMagic || Load32(bytes + kHeaderVersion) != kVersion) return Fail(Fault::kNotGff);
        if (platform != kPlatformPC && platform != kPlatformPS3 && platform != kPlatformX360)
            return Fail(Fault::kUnknownPlatform, kHeaderPlatform);
        big = platform != kPlatformPC;
    }
    // A number of the tables in the machine's order (codes are never swapped).
    auto number = [&](uint64_t at) {
        const uint32_t v = Load32(bytes + at);
        return big ? __builtin_bswap32(v) : v;
    };

    Tables t;
    t.bytes = bytes;
    t.size = size;
    t.platform = platform;
    t.bigEndian = big;
    t.fileType = Load32(bytes + kHeaderFileType);
    t.fileVersion = Load32(bytes + kHeaderFileVersion);
    t.structCount = number(kHeaderStructCount);
    t.dataOffset = number(kHeaderDataOffset);
    if (t.structCount == 0) return Fail(Fault::kNoStructs);
    // Written as a division so that a huge count cannot overflow: with kHeaderSize + 3 *
    // kStructDefSize + 5 bytes, at most 3 struct definitions fit.
    if (t.structCount > (size - kHeaderSize) / kStructDefSize) return Fail(Fault::kStructCountBeyondFile, t.structCount);
    const uint64_t tablesStart = kHeaderSize + static_cast<uint64_t>(kStructDefSize) * t.structCount;
    // A data offset equal to size passes here and leaves dataSize 0, which fails as kNoDataBlock
    // only after the graph check.
    if (t.dataOffset < tablesStart || t.dataOffset > size) return Fail(Fault::kDataOffsetOutside, t.dataOffset);
    t.dataSize = size - t.dataOffset;

    // Every struct type's field definitions lie between the struct table and the data offset,
    // and no two struct types share one.
    t.structs.resize(t.structCount);
    std::vector<std::pair<uint32_t, uint32_t>> ranges; // (field offset, field count)
    uint64_t total = 0;
    for (uint32_t s = 0; s < t.structCount; ++s) {
        const uint64_t def = kHeaderSize + static_cast<uint64_t>(kStructDefSize) * s;
        StructTable& st = t.structs[s];
        st.code = Load32(bytes + def + kStructDefCode);
        st.fieldCount = number(def + kStructDefFieldCount);
        st.fieldOffset = number(def + kStructDefFieldOffset);
        st.size = number(def + kStructDefSizeOffset);
        if (st.size == 0) return Fail(Fault::kStructSizeZero, s);
        // A struct with no fields keeps an unchecked fieldOffset and adds no range, so it cannot
        // overlap another.
        if (st.fieldCount == 0) continue;
        if (st.fieldOffset < tablesStart || st.fieldOffset > t.dataOffset ||
            st.fieldCount > (t.dataOffset - st.fieldOffset) / kFieldDefSize)
            return Fail(Fault::kFieldTablesOutside, s);
        ranges.emplace_back(st.fieldOffset, st.fieldCount);
        total += st.fieldCount;
    }
    // After sorting by offset, each range must end before the next starts: (a, 2) then (a +
    // kFieldDefSize, 1) fails, as does a shared start, since every kept count is at least 1.
    std::sort(ranges.begin(), ranges.end());
    for (size_t i = 1; i < ranges.size(); ++i)
        if (ranges[i].first - ranges[i - 1].first < static_cast<uint64_t>(kFieldDefSize) * ranges[i - 1].second)
            return Fail(Fault::kFieldTablesOverlap, ranges[i].first);

    t.fields.reserve(total);
    for (uint32_t s = 0; s < t.structCount; ++s) {
        StructTable& st = t.structs[s];
        st.firstField = static_cast<uint32_t>(t.fields.size());
        uint64_t at = st.fieldOffset;
        for (uint32_t f = 0; f < st.fieldCount; ++f, at += kFieldDefSize) {
            const FieldDefinition fd{number(at + kFieldDefLabel), number(at + kFieldDefType), number(at + kFieldDefOffset)};
            // Checked now because the graph below uses an embedded type id as an index into
            // incoming and depth.
            if (IsEmbeddedStruct(fd.type) && TypeId(fd.type) >= t.structCount)
                return Fail(Fault::kEmbeddedUndefinedType, TypeId(fd.type));
            t.fields.push_back(fd);
        }
    }

    // Embedded structs form a graph of struct types; it must have no cycle (a struct that
    // contains itself has no finite size). Kahn's order gives the longest chain as well.
    std::vector<uint32_t> incoming(t.structCount, 0), depth(t.structCount, 0), ready;
    for (const FieldDefinition& f : t.fields)
        if (IsEmbeddedStruct(f.type)) ++incoming[TypeId(f.type)];
    for (uint32_t s = 0; s < t.structCount; ++s)
        if (incoming[s] == 0) ready.push_back(s);
    uint32_t done = 0;
    while (!ready.empty()) {
        const uint32_t s = ready.back();
        ready.pop_back();
        ++done;
        t.embeddingDepth = std::max(t.embeddingDepth, depth[s]);
        for (const FieldDefinition& fd : t.FieldsOf(s)) {
            if (!IsEmbeddedStruct(fd.type)) continue;
            const uint32_t e = TypeId(fd.type);
            // A type is popped only after all its embedders, so its depth is final when it is
            // processed: 0 embeds 1 and 1 embeds 2 gives depths 0, 1, 2 and embeddingDepth 2.
            depth[e] = std::max(depth[e], depth[s] + 1);
            if (--incoming[e] == 0) ready.push_back(e);
        }
    }
    // Types on a cycle, including one that embeds itself, never reach zero incoming edges and so
    // are never counted.
    if (done != t.structCount) return Fail(Fault::kStructContainsItself);
    if (t.dataSize == 0) return Fail(Fault::kNoDataBlock);
    out = std::move(t);
    return Failure{};
}

} // namespace GFF
