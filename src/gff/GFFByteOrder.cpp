// Conversion of a complete GFF file between the machine's byte order (little-endian) and
// big-endian, in place, walking the data from the top-level struct by the file's own tables.
//
// The walk is iterative (an explicit work stack), every read and write is checked against the
// data block, and it is bounded: each value position is converted at most once, each list and
// string once (marked at its count), each struct reached through a list or reference is walked
// once, embedded structs may not contain themselves, and the total work is capped by a budget
// proportional to the data size. A file that breaks any of this is refused with a failure
// naming the fault. The tables were checked before (GFFTables.h); the same walk without an
// output only checks a file.
//
// Visited marks: values of 2 bytes and more get one bit per 2 data bytes (two such values of a
// sound file never start 1 byte apart; 1-byte values need no conversion and no mark), counts
// one bit per 4 bytes (they sit at multiples of 4), structs one bit per byte. The bit sets are
// zeroed lazily by the system (calloc), so only the pages a file touches cost anything.
//
// The conversion must undo exactly: converted back, a file gives its original bytes. So every
// byte is converted at most once and in one role. Besides the visited marks (which let a value,
// list or string reached again be skipped), a claimed mark per 2 data bytes covers every byte
// the conversion reverses or reads as a count or offset, from the first time its value, count,
// offset word, string or list elements are reached. A first visit that finds any of its bytes
// claimed already is refused: fields of a struct that overlap, a word that is both a count and a
// value, list elements or string characters that lie over other data. So is a value not aligned
// for its type (2-byte units at even offsets, larger ones at multiples of 4) and a count or
// offset word not at a multiple of 4. Two fields of the same offset seen again with another type
// keep the first conversion (the same on the way back).
#include "gff/GFFByteOrder.h"
#include "gff/GFFWriter.h"

#include "gff/GFFInternal.h"
#include "base/VxLog.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <vector>

using namespace GFF;

namespace {

class BitSet {
public:
    // One bit per (1 << shift) positions of [0, positions).
    BitSet(uint32_t positions, uint32_t shift)
        : m_shift(shift), m_words(static_cast<uint64_t*>(std::calloc(((static_cast<size_t>(positions) >> shift) + 64) / 64, 8)))
    {
        if (!m_words) throw std::bad_alloc();
    }
    ~BitSet() { std::free(m_words); }
    BitSet(const BitSet&) = delete;
    BitSet& operator=(const BitSet&) = delete;
    // Sets the bit of a position; true when it was clear.
    bool TestAndSet(uint32_t position)
    {
        const uint32_t i = position >> m_shift;
        uint64_t& w = m_words[i >> 6];
        const uint64_t m = 1ull << (i & 63);
        if (w & m) return false;
        w |= m;
        return true;
    }

    bool Test(uint32_t position) const
    {
        const uint32_t i = position >> m_shift;
        return (m_words[i >> 6] >> (i & 63)) & 1;
    }

    // Whether any bit of the positions [from, to] is set.
    bool AnySet(uint32_t from, uint32_t to) const
    {
        const uint32_t a = from >> m_shift, b = to >> m_shift;
        for (uint32_t w = a >> 6; w <= (b >> 6); ++w) {
            uint64_t mask = ~0ull;
            if (w == (a >> 6)) mask &= ~0ull << (a & 63);
            if (w == (b >> 6)) mask &= ~0ull >> (63 - (b & 63));
            if (m_words[w] & mask) return true;
        }
        return false;
    }
    // Sets every bit of the positions [from, to] when none was set; false (nothing changed)
    // otherwise. A range within one word (every single value) takes one test and one store.
    bool SetRangeIfClear(uint32_t from, uint32_t to)
    {
        const uint32_t a = from >> m_shift, b = to >> m_shift;
        if ((a >> 6) == (b >> 6)) {
            const uint64_t mask = (~0ull >> (63 - (b - a))) << (a & 63);
            uint64_t& w = m_words[a >> 6];
            if (w & mask) return false;
            w |= mask;
            return true;
        }
        if (AnySet(from, to)) return false;
        SetRange(from, to);
        return true;
    }
    // Sets every bit of the positions [from, to].
    void SetRange(uint32_t from, uint32_t to)
    {
        const uint32_t a = from >> m_shift, b = to >> m_shift;
        for (uint32_t w = a >> 6; w <= (b >> 6); ++w) {
            uint64_t mask = ~0ull;
            if (w == (a >> 6)) mask &= ~0ull << (a & 63);
            if (w == (b >> 6)) mask &= ~0ull >> (63 - (b & 63));
            m_words[w] |= mask;
        }
    }

private:
    uint32_t m_shift;
    uint64_t* m_words;
};

struct Work {
    uint32_t type;   // field type word (a struct type word for struct walks)
    uint32_t offset; // data-block offset
    uint8_t kind;    // kValue, kStruct (walk once), kEmbedded (walk always)
};
constexpr uint8_t kValue = 0;
constexpr uint8_t kStruct = 1;
constexpr uint8_t kEmbedded = 2;

// The walk over the data block of a file whose tables were checked. It reads numbers in the
// file's present order; with an output it reverses every value it reaches there (in place when
// the output is the file itself), without one it only checks.
class Converter {
public:
    Converter(const Tables& tables, uint8_t* out)
        : m_tables(tables), m_data(tables.Data()), m_dataSize(tables.dataSize), m_big(tables.bigEndian),
          m_out(out ? out + tables.dataOffset : nullptr)
    {
    }

    Failure Walk();

private:
    bool Fail(Fault reason, uint64_t where = 0)
    {
        m_failure = Failure{reason, where};
        return false;
    }
    void Prepare();

    // Reads the 32-bit number at data offset p (inside the data block) in the machine's order,
    // then reverses its bytes in the output.
    uint32_t ReadAndSwap32(uint64_t p)
    {
        const uint32_t raw = Load32(m_data + p);
        if (m_out) Swap32At(m_out + p);
        return m_big ? __builtin_bswap32(raw) : raw;
    }
    void Swap(uint64_t p, uint32_t unitSize, uint32_t unitCount)
    {
        if (m_out) SwapUnits(m_out + p, unitSize, unitCount);
    }
    bool Inside(uint64_t p, uint64_t n) const { return p <= m_dataSize && n <= m_dataSize - p; }
    // Claims the `n` bytes at p (inside the data) for one conversion; false, after the report,
    // when p is not a multiple of `alignment` or a byte was claimed already.
    bool Claim(uint64_t p, uint64_t n, uint32_t alignment)
    {
        if (p % alignment != 0) return Fail(Fault::kValueMisaligned, p);
        if (n == 0) return true;
        if (!m_claimed->SetRangeIfClear(static_cast<uint32_t>(p), static_cast<uint32_t>(p + n - 1)))
            return Fail(Fault::kFieldsOverlap, p);
        return true;
    }
    static uint32_t UnitAlignment(uint32_t unitSize) { return unitSize >= 4 ? 4 : 2; }
    bool Visit(const Work& w);
    bool VisitList(uint32_t type, uint32_t at);
    bool VisitReference(uint32_t type, uint32_t at);
    bool VisitString(uint32_t at);
    bool VisitPlain(uint32_t typeId, uint32_t at);
    bool PushTarget(uint32_t type, uint32_t offset);
    bool Spend(uint64_t amount)
    {
        if (amount > m_budget) return false;
        m_budget -= amount;
        return true;
    }
    void UnsupportedOnce(uint32_t id)
    {
        if (!m_reportedUnsupported) GFFInternal::ReportUnsupportedType(id);
        m_reportedUnsupported = true;
    }

    const Tables& m_tables;
    const uint8_t* m_data;
    uint32_t m_dataSize;
    bool m_big; // the data's present order
    uint8_t* m_out; // the output's data block; nullptr: check only
    Failure m_failure;
    std::vector<uint8_t> m_embeddable; // per struct type: embedded in some struct type
    uint32_t m_walkShift = 0;          // walked marks per (1 << shift) bytes
    std::vector<Work> m_stack;
    uint64_t m_budget = 0;
    bool m_reportedUnsupported = false;
    BitSet* m_values = nullptr;  // value positions converted
    BitSet* m_blocks = nullptr;  // list and string counts converted
    BitSet* m_walked = nullptr;  // structs of types never embedded, walked through a list or reference
    BitSet* m_claimed = nullptr; // bytes converted or read, per 2 bytes
};

// Sets the work budget from the deepest chain of embedded structs and the grain of the walked
// marks.
void Converter::Prepare()
{
    // A struct of a type that other structs embed shares its offset with the struct around it,
    // so it is walked whenever it is reached (its values are converted once all the same);
    // structs of the other types are walked once. Those never overlap one another, so their
    // marks can be as coarse as the smallest of their sizes allows (at most 16 bytes).
    m_embeddable.assign(m_tables.structCount, 0);
    for (const FieldDefinition& f : m_tables.fields)
        if (IsEmbeddedStruct(f.type)) m_embeddable[TypeId(f.type)] = 1;
    uint32_t smallest = 16;
    for (uint32_t s = 0; s < m_tables.structCount; ++s)
        if (!m_embeddable[s]) smallest = std::min(smallest, m_tables.structs[s].size);
    while (m_walkShift < 4 && (2u << m_walkShift) <= smallest) ++m_walkShift;
    // A sound file converts every value once and walks each struct once per embedding level.
    m_budget = (static_cast<uint64_t>(m_dataSize) + 64) * 4 * (static_cast<uint64_t>(m_tables.embeddingDepth) + 2) +
               static_cast<uint64_t>(m_tables.fields.size()) + 1024;
}

bool Converter::PushTarget(uint32_t type, uint32_t offset)
{
    if (IsEmbeddedStruct(type)) {
        if (TypeId(type) >= m_tables.structCount) return Fail(Fault::kReferenceUndefinedStructType, TypeId(type));
        m_stack.push_back(Work{type, offset, kStruct});
    } else {
        m_stack.push_back(Work{type, offset, kValue});
    }
    return true;
}

bool Converter::VisitString(uint32_t at)
{
    if (!Inside(at, 4)) return Fail(Fault::kStringOffsetOutside, at);
    if (!Claim(at, 4, 4)) return false;
    const uint32_t s = ReadAndSwap32(at);
    if (s == kNone) return true;
    if (!Inside(s, 4)) return Fail(Fault::kStringOutside, s);
    if (!m_blocks->TestAndSet(s)) return true;
    if (!Claim(s, 4, 4)) return false;
    const uint32_t count = ReadAndSwap32(s);
    if (count > (m_dataSize - (static_cast<uint64_t>(s) + 4)) / 2) return Fail(Fault::kStringTooLong, s);
    if (!Spend(count / 8 + 1)) return Fail(Fault::kTooMuchData);
    if (!Claim(static_cast<uint64_t>(s) + 4, static_cast<uint64_t>(count) * 2, 2)) return false;
    Swap(static_cast<uint64_t>(s) + 4, 2, count);
    return true;
}

bool Converter::VisitPlain(uint32_t typeId, uint32_t at)
{
    if (!IsSupportedTypeId(typeId)) UnsupportedOnce(typeId);
    const FieldTypeInfo& info = GetFieldTypeInfo(typeId);
    if (info.size <= 1) return true;
    if (!Inside(at, info.size)) return Fail(Fault::kValueOutside, at);
    if (typeId == FieldType::String) return VisitString(at);
    if (typeId == FieldType::IdString) {
        if (!Claim(at, 4, 4)) return false;
        Swap(at, 4, 1);
        if (!m_values->TestAndSet(at + 4)) return true;
        return VisitString(at + 4);
    }
    if (!Claim(at, info.size, UnitAlignment(info.unitSize))) return false;
    Swap(at, info.unitSize, info.unitCount);
    return true;
}

bool Converter::VisitList(uint32_t type, uint32_t at)
{
    if (!Inside(at, 4)) return Fail(Fault::kListOffsetOutside, at);
    if (!Claim(at, 4, 4)) return false;
    const uint32_t list = ReadAndSwap32(at);
    if (list == kNone) return true;
    if (!Inside(list, 4)) return Fail(Fault::kListOutside, list);
    if (!m_blocks->TestAndSet(list)) return true; // a list shared by several fields
    if (!Claim(list, 4, 4)) return false;
    const uint32_t count = ReadAndSwap32(list);
    const uint32_t first = list + 4;
    const uint64_t room = m_dataSize - static_cast<uint64_t>(first);
    const uint32_t element = type & ~kFlagList;

    if (IsReference(element)) {
        const uint32_t stride = IsGenericReference(element) ? 8 : 4;
        if (count > room / stride) return Fail(Fault::kListTooLong, list);
        if (!Spend(count)) return Fail(Fault::kTooMuchData);
        for (uint32_t i = count; i-- > 0;) m_stack.push_back(Work{element, first + i * stride, kValue});
        return true;
    }
    if (IsStruct(element)) {
        const uint32_t index = TypeId(element);
        if (index >= m_tables.structCount) return Fail(Fault::kListUndefinedStructType, index);
        const uint32_t stride = m_tables.structs[index].size;
        if (count > room / stride) return Fail(Fault::kListTooLong, list);
        if (!Spend(count)) return Fail(Fault::kTooMuchData);
        for (uint32_t i = count; i-- > 0;) m_stack.push_back(Work{element, first + i * stride, kStruct});
        return true;
    }
    const uint32_t id = TypeId(element);
    if (!IsSupportedTypeId(id)) UnsupportedOnce(id);
    const FieldTypeInfo& info = GetFieldTypeInfo(id);
    if (count > room / info.size) return Fail(Fault::kListTooLong, list);
    if (info.size <= 1) return true;
    if (!Spend(count / 4 + 1)) return Fail(Fault::kTooMuchData);
    if (id == FieldType::String || id == FieldType::IdString) {
        if (!Spend(count)) return Fail(Fault::kTooMuchData);
        for (uint32_t i = count; i-- > 0;) m_stack.push_back(Work{id, first + i * info.size, kValue});
        return true;
    }
    // Plain values, converted here. A list none of whose bytes were reached before (the usual
    // case) is marked and claimed as one range and swapped without a test per element. In a
    // list that references reached already, an element reached before as a value must have
    // been claimed whole (the same value, converted then); every other element is claimed now.
    if (count == 0) return true;
    const uint32_t alignment = UnitAlignment(info.unitSize);
    if (first % alignment != 0) return Fail(Fault::kValueMisaligned, first);
    const uint32_t last = first + (count - 1) * info.size;
    const bool untouched = !m_claimed->AnySet(first, last + info.size - 1);
    if (untouched) {
        m_values->SetRange(first, last);
        m_claimed->SetRange(first, last + info.size - 1);
    }
    bool damaged = false;
    auto each = [&](auto swapOne) {
        uint32_t pos = first;
        if (untouched) {
            if (m_out)
                for (uint32_t i = 0; i < count; ++i, pos += info.size) swapOne(m_out + pos);
            return;
        }
        for (uint32_t i = 0; i < count && !damaged; ++i, pos += info.size) {
            if (!m_values->TestAndSet(pos)) {
                bool whole = true;
                for (uint32_t b = 0; b < info.size; b += 2) whole = whole && m_claimed->Test(pos + b);
                if (!whole) damaged = !Fail(Fault::kFieldsOverlap, pos);
                continue;
            }
            if (!Claim(pos, info.size, alignment)) damaged = true;
            else if (m_out) swapOne(m_out + pos);
        }
    };
    if (info.unitSize == 2 && info.unitCount == 1) each([](uint8_t* p) { Swap16At(p); });
    else if (info.unitSize == 4 && info.unitCount == 1) each([](uint8_t* p) { Swap32At(p); });
    else if (info.unitSize == 8 && info.unitCount == 1) each([](uint8_t* p) { Swap64At(p); });
    else if (info.unitSize == 4 && info.unitCount == 3) each([](uint8_t* p) { Swap32At(p); Swap32At(p + 4); Swap32At(p + 8); });
    else if (info.unitSize == 4 && info.unitCount == 4) each([](uint8_t* p) { Swap32At(p); Swap32At(p + 4); Swap32At(p + 8); Swap32At(p + 12); });
    else each([&](uint8_t* p) { SwapUnits(p, info.unitSize, info.unitCount); });
    return !damaged;
}

bool Converter::VisitReference(uint32_t type, uint32_t at)
{
    uint32_t target;
    uint32_t offsetAt = at;
    if (IsGenericReference(type)) {
        if (!Inside(at, 4)) return Fail(Fault::kReferenceOutside, at);
        if (!Claim(at, 4, 4)) return false;
        target = ReadAndSwap32(at);
        offsetAt = at + 4;
        if (offsetAt < at) return Fail(Fault::kReferenceOutside, at);
    } else {
        target = type & ~kFlagReference;
    }
    if (target == FieldType::String) return VisitString(offsetAt);
    if (!Inside(offsetAt, 4)) return Fail(Fault::kReferenceOutside, offsetAt);
    if (!Claim(offsetAt, 4, 4)) return false;
    const uint32_t offset = ReadAndSwap32(offsetAt);
    if (offset == kNone) return true;
    return PushTarget(target, offset);
}

bool Converter::Visit(const Work& w)
{
    if (w.offset >= m_dataSize) return Fail(Fault::kValueOutside, w.offset);
    if (w.kind != kValue || IsEmbeddedStruct(w.type)) {
        if (TypeId(w.type) >= m_tables.structCount) return Fail(Fault::kUndefinedStructType, TypeId(w.type));
        if (w.kind != kEmbedded && !m_embeddable[TypeId(w.type)] && !m_walked->TestAndSet(w.offset)) return true;
        const StructTable& info = m_tables.structs[TypeId(w.type)];
        if (!Spend(info.fieldCount + 1)) return Fail(Fault::kTooMuchData);
        for (uint32_t f = info.fieldCount; f-- > 0;) {
            const FieldDefinition& fd = m_tables.fields[info.firstField + f];
            const uint64_t at = static_cast<uint64_t>(w.offset) + fd.offset;
            if (at >= m_dataSize) return Fail(Fault::kFieldOutside, at);
            const uint32_t id = TypeId(fd.type);
            if ((fd.type & (kFlagList | kFlagReference | kFlagStruct)) == 0 && id != FieldType::String &&
                id != FieldType::IdString) {
                // A plain value: converted at once rather than through the stack.
                const FieldTypeInfo& value = GetFieldTypeInfo(id);
                if (!IsSupportedTypeId(id)) UnsupportedOnce(id);
                if (value.size <= 1) continue;
                if (!Inside(at, value.size)) return Fail(Fault::kValueOutside, at);
                if (!m_values->TestAndSet(static_cast<uint32_t>(at))) continue;
                if (!Claim(at, value.size, UnitAlignment(value.unitSize))) return false;
                Swap(at, value.unitSize, value.unitCount);
                continue;
            }
            m_stack.push_back(Work{fd.type, static_cast<uint32_t>(at), IsEmbeddedStruct(fd.type) ? kEmbedded : kValue});
        }
        return true;
    }
    if ((w.type & (kFlagList | kFlagReference)) == 0 && GetFieldTypeInfo(TypeId(w.type)).size <= 1) {
        if (!IsSupportedTypeId(TypeId(w.type))) UnsupportedOnce(TypeId(w.type));
        return true; // a 1-byte value: nothing to convert
    }
    if (!m_values->TestAndSet(w.offset)) return true;
    if (IsList(w.type)) return VisitList(w.type, w.offset);
    if (IsReference(w.type)) return VisitReference(w.type, w.offset);
    return VisitPlain(TypeId(w.type), w.offset);
}

Failure Converter::Walk()
{
    Prepare();
    BitSet values(m_dataSize, 1), blocks(m_dataSize, 2), walked(m_dataSize, m_walkShift), claimed(m_dataSize, 1);
    m_values = &values;
    m_blocks = &blocks;
    m_walked = &walked;
    m_claimed = &claimed;
    m_stack.push_back(Work{StructType(0), 0, kStruct});
    while (!m_stack.empty()) {
        const Work w = m_stack.back();
        m_stack.pop_back();
        const bool ok = Spend(1) ? Visit(w) : Fail(Fault::kTooMuchData);
        if (!ok) break;
    }
    m_values = m_blocks = m_walked = m_claimed = nullptr;
    return m_failure;
}

// Reverses the numbers of the header and the tables (the codes stay as they are).
void SwapTables(const Tables& t, uint8_t* bytes)
{
    Swap32At(bytes + kHeaderStructCount);
    Swap32At(bytes + kHeaderDataOffset);
    for (uint32_t s = 0; s < t.structCount; ++s) {
        uint8_t* def = bytes + kHeaderSize + kStructDefSize * s;
        Swap32At(def + kStructDefFieldCount);
        Swap32At(def + kStructDefFieldOffset);
        Swap32At(def + kStructDefSizeOffset);
        uint8_t* field = bytes + t.structs[s].fieldOffset;
        for (uint32_t f = 0; f < t.structs[s].fieldCount; ++f, field += kFieldDefSize) {
            Swap32At(field + kFieldDefLabel);
            Swap32At(field + kFieldDefType);
            Swap32At(field + kFieldDefOffset);
        }
    }
}

} // namespace

namespace GFF {

Failure ConvertByteOrder(const Tables& tables, uint8_t* bytes, bool toBigEndian)
{
    Tables present = tables;
    present.bytes = bytes;
    present.bigEndian = !toBigEndian;
    const Failure failure = Converter(present, bytes).Walk();
    if (!failure) SwapTables(present, bytes);
    return failure;
}

Failure ConvertByteOrder(uint8_t* bytes, uint32_t size, bool toBigEndian)
{
    Tables tables;
    const Failure failure = ReadTables(bytes, size, toBigEndian ? ByteOrder::kLittle : ByteOrder::kBig, tables);
    if (failure) return failure;
    return ConvertByteOrder(tables, bytes, toBigEndian);
}

Failure CheckByteOrderWalk(const Tables& tables) { return Converter(tables, nullptr).Walk(); }

void ReportDamaged(const Failure& failure)
{
    Warn(GFFInternal::kWriterSource, GFFInternal::kLineDamagedFile, "Damaged GFF file, not converted: %s (%llu)",
         failure.Message(), static_cast<unsigned long long>(failure.offset));
}

} // namespace GFF

bool GFFWriter::ConvertToBigEndian(uint8_t* bytes, uint32_t size)
{
    const GFF::Failure failure = GFF::ConvertByteOrder(bytes, size, true);
    if (failure) GFF::ReportDamaged(failure);
    return !failure;
}

bool GFFWriter::ConvertFromBigEndian(uint8_t* bytes, uint32_t size)
{
    const GFF::Failure failure = GFF::ConvertByteOrder(bytes, size, false);
    if (failure) GFF::ReportDamaged(failure);
    return !failure;
}
