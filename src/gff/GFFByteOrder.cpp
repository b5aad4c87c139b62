// Conversion of a complete GFF file between the machine's byte order (little-endian) and
// big-endian, in place, walking the data from the top-level struct by the file's own tables.
//
// The walk is iterative (an explicit work stack), every read and write is checked against the
// data block, and it is bounded: each value position is converted at most once, each list and
// string once (marked at its count), each struct reached through a list or reference is walked
// once, embedded structs may not contain themselves, and the total work is capped by a budget
// proportional to the data size. A file that breaks any of this is refused with a warning
// naming the fault.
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
#include "gff/GFFReader.h"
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

struct StructInfo {
    uint32_t firstField; // index into the copied field table
    uint32_t fieldCount;
    uint32_t size;
};

struct Work {
    uint32_t type;   // field type word (a struct type word for struct walks)
    uint32_t offset; // data-block offset
    uint8_t kind;    // kValue, kStruct (walk once), kEmbedded (walk always)
};
constexpr uint8_t kValue = 0;
constexpr uint8_t kStruct = 1;
constexpr uint8_t kEmbedded = 2;

class Converter {
public:
    Converter(uint8_t* bytes, uint32_t size, bool toBigEndian) : m_file(bytes), m_size(size), m_toBig(toBigEndian) {}

    bool Run();

private:
    bool Fail(const char* what, uint64_t where = 0)
    {
        Warn(GFFInternal::kWriterSource, GFFInternal::kLineDamagedFile, "Damaged GFF file, not converted: %s (%llu)", what,
             static_cast<unsigned long long>(where));
        return false;
    }
    bool ValidateHeader();
    bool CheckFieldTables(uint32_t& outTotalFields);
    void SwapStructDefinitions();
    void SwapFieldDefinitions();
    bool LoadTables(uint32_t totalFields);
    bool WalkData();

    // Reads the 32-bit number at data offset p in native order and reverses it; false when it
    // does not lie inside the data block.
    bool Take32(uint64_t p, uint32_t& outValue)
    {
        if (p > m_dataSize || m_dataSize - p < 4) return false;
        uint8_t* at = m_data + p;
        if (m_toBig) {
            outValue = Load32(at);
            Swap32At(at);
        } else {
            Swap32At(at);
            outValue = Load32(at);
        }
        return true;
    }
    bool Inside(uint64_t p, uint64_t n) const { return p <= m_dataSize && n <= m_dataSize - p; }
    // Claims the `n` bytes at p (inside the data) for one conversion; false, after the report,
    // when p is not a multiple of `alignment` or a byte was claimed already.
    bool Claim(uint64_t p, uint64_t n, uint32_t alignment)
    {
        if (p % alignment != 0) return Fail("value misaligned for its type", p);
        if (n == 0) return true;
        if (!m_claimed->SetRangeIfClear(static_cast<uint32_t>(p), static_cast<uint32_t>(p + n - 1)))
            return Fail("fields overlap", p);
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

    uint8_t* m_file;
    uint32_t m_size;
    bool m_toBig;
    uint32_t m_structCount = 0;
    uint32_t m_dataOffset = 0;
    uint8_t* m_data = nullptr;
    uint32_t m_dataSize = 0;
    std::vector<StructInfo> m_structs;
    std::vector<uint8_t> m_embeddable; // per struct type: embedded in some struct type
    uint32_t m_walkShift = 0;          // walked marks per (1 << shift) bytes
    std::vector<FieldDefinition> m_fields;
    std::vector<Work> m_stack;
    uint64_t m_budget = 0;
    bool m_reportedUnsupported = false;
    BitSet* m_values = nullptr;  // value positions converted
    BitSet* m_blocks = nullptr;  // list and string counts converted
    BitSet* m_walked = nullptr;  // structs of types never embedded, walked through a list or reference
    BitSet* m_claimed = nullptr; // bytes converted or read, per 2 bytes
};

bool Converter::ValidateHeader()
{
    m_structCount = Load32(m_file + kHeaderStructCount);
    m_dataOffset = Load32(m_file + kHeaderDataOffset);
    if (m_structCount == 0) return Fail("no struct definitions");
    if (m_structCount > (m_size - kHeaderSize) / kStructDefSize) return Fail("struct count beyond the file", m_structCount);
    const uint64_t tablesStart = kHeaderSize + static_cast<uint64_t>(kStructDefSize) * m_structCount;
    if (m_dataOffset < tablesStart || m_dataOffset > m_size) return Fail("data offset outside the file", m_dataOffset);
    m_data = m_file + m_dataOffset;
    m_dataSize = m_size - m_dataOffset;
    return true;
}

void Converter::SwapStructDefinitions()
{
    for (uint32_t s = 0; s < m_structCount; ++s) {
        uint8_t* def = m_file + kHeaderSize + kStructDefSize * s;
        Swap32At(def + kStructDefFieldCount);
        Swap32At(def + kStructDefFieldOffset);
        Swap32At(def + kStructDefSizeOffset);
    }
}

// Every struct type's field definitions lie between the struct table and the data offset,
// and no two struct types share one.
bool Converter::CheckFieldTables(uint32_t& outTotalFields)
{
    const uint64_t tablesStart = kHeaderSize + static_cast<uint64_t>(kStructDefSize) * m_structCount;
    std::vector<std::pair<uint32_t, uint32_t>> ranges; // (field offset, field count)
    uint64_t total = 0;
    for (uint32_t s = 0; s < m_structCount; ++s) {
        const uint8_t* def = m_file + kHeaderSize + kStructDefSize * s;
        const uint32_t count = Load32(def + kStructDefFieldCount);
        const uint32_t at = Load32(def + kStructDefFieldOffset);
        if (Load32(def + kStructDefSizeOffset) == 0) return Fail("struct size 0", s);
        if (count == 0) continue;
        if (at < tablesStart || at > m_dataOffset || count > (m_dataOffset - at) / kFieldDefSize)
            return Fail("field definitions outside the tables", s);
        ranges.emplace_back(at, count);
        total += count;
    }
    std::sort(ranges.begin(), ranges.end());
    for (size_t i = 1; i < ranges.size(); ++i)
        if (ranges[i].first - ranges[i - 1].first < static_cast<uint64_t>(kFieldDefSize) * ranges[i - 1].second)
            return Fail("field definition tables overlap", ranges[i].first);
    outTotalFields = static_cast<uint32_t>(total);
    return true;
}

void Converter::SwapFieldDefinitions()
{
    for (uint32_t s = 0; s < m_structCount; ++s) {
        const uint8_t* def = m_file + kHeaderSize + kStructDefSize * s;
        const uint32_t count = Load32(def + kStructDefFieldCount);
        uint8_t* field = m_file + Load32(def + kStructDefFieldOffset);
        for (uint32_t f = 0; f < count; ++f, field += kFieldDefSize) {
            Swap32At(field + kFieldDefLabel);
            Swap32At(field + kFieldDefType);
            Swap32At(field + kFieldDefOffset);
        }
    }
}

// Copies the (native) tables, checks embedded struct types, and sets the work budget from the
// deepest chain of embedded structs.
bool Converter::LoadTables(uint32_t totalFields)
{
    m_structs.resize(m_structCount);
    m_fields.reserve(totalFields);
    for (uint32_t s = 0; s < m_structCount; ++s) {
        const uint8_t* def = m_file + kHeaderSize + kStructDefSize * s;
        const uint32_t count = Load32(def + kStructDefFieldCount);
        const uint8_t* field = m_file + Load32(def + kStructDefFieldOffset);
        m_structs[s] = StructInfo{static_cast<uint32_t>(m_fields.size()), count, Load32(def + kStructDefSizeOffset)};
        for (uint32_t f = 0; f < count; ++f, field += kFieldDefSize) {
            const FieldDefinition fd{Load32(field + kFieldDefLabel), Load32(field + kFieldDefType),
                                     Load32(field + kFieldDefOffset)};
            if (IsEmbeddedStruct(fd.type) && TypeId(fd.type) >= m_structCount)
                return Fail("embedded struct of an undefined type", TypeId(fd.type));
            m_fields.push_back(fd);
        }
    }
    // Embedded structs form a graph of struct types; it must have no cycle (a struct that
    // contains itself has no finite size). Kahn's order gives the longest chain as well.
    std::vector<uint32_t> incoming(m_structCount, 0), depth(m_structCount, 0), ready;
    for (const FieldDefinition& f : m_fields)
        if (IsEmbeddedStruct(f.type)) ++incoming[TypeId(f.type)];
    for (uint32_t s = 0; s < m_structCount; ++s)
        if (incoming[s] == 0) ready.push_back(s);
    uint32_t done = 0, deepest = 0;
    while (!ready.empty()) {
        const uint32_t s = ready.back();
        ready.pop_back();
        ++done;
        deepest = std::max(deepest, depth[s]);
        const StructInfo& info = m_structs[s];
        for (uint32_t f = 0; f < info.fieldCount; ++f) {
            const FieldDefinition& fd = m_fields[info.firstField + f];
            if (!IsEmbeddedStruct(fd.type)) continue;
            const uint32_t t = TypeId(fd.type);
            depth[t] = std::max(depth[t], depth[s] + 1);
            if (--incoming[t] == 0) ready.push_back(t);
        }
    }
    if (done != m_structCount) return Fail("a struct type contains itself");
    // A struct of a type that other structs embed shares its offset with the struct around it,
    // so it is walked whenever it is reached (its values are converted once all the same);
    // structs of the other types are walked once. Those never overlap one another, so their
    // marks can be as coarse as the smallest of their sizes allows (at most 16 bytes).
    m_embeddable.assign(m_structCount, 0);
    for (const FieldDefinition& f : m_fields)
        if (IsEmbeddedStruct(f.type)) m_embeddable[TypeId(f.type)] = 1;
    uint32_t smallest = 16;
    for (uint32_t s = 0; s < m_structCount; ++s)
        if (!m_embeddable[s]) smallest = std::min(smallest, m_structs[s].size);
    while (m_walkShift < 4 && (2u << m_walkShift) <= smallest) ++m_walkShift;
    // A sound file converts every value once and walks each struct once per embedding level.
    m_budget = (static_cast<uint64_t>(m_dataSize) + 64) * 4 * (static_cast<uint64_t>(deepest) + 2) +
               static_cast<uint64_t>(m_fields.size()) + 1024;
    return true;
}

bool Converter::PushTarget(uint32_t type, uint32_t offset)
{
    if (IsEmbeddedStruct(type)) {
        if (TypeId(type) >= m_structCount) return Fail("reference to an undefined struct type", TypeId(type));
        m_stack.push_back(Work{type, offset, kStruct});
    } else {
        m_stack.push_back(Work{type, offset, kValue});
    }
    return true;
}

bool Converter::VisitString(uint32_t at)
{
    uint32_t s;
    if (!Inside(at, 4)) return Fail("string offset outside the data", at);
    if (!Claim(at, 4, 4)) return false;
    Take32(at, s);
    if (s == kNone) return true;
    if (!Inside(s, 4)) return Fail("string outside the data", s);
    if (!m_blocks->TestAndSet(s)) return true;
    if (!Claim(s, 4, 4)) return false;
    uint32_t count;
    Take32(s, count);
    if (count > (m_dataSize - (static_cast<uint64_t>(s) + 4)) / 2) return Fail("string longer than the data", s);
    if (!Spend(count / 8 + 1)) return Fail("too much data for the file's size");
    if (!Claim(static_cast<uint64_t>(s) + 4, static_cast<uint64_t>(count) * 2, 2)) return false;
    SwapUnits(m_data + s + 4, 2, count);
    return true;
}

bool Converter::VisitPlain(uint32_t typeId, uint32_t at)
{
    if (!IsSupportedTypeId(typeId)) UnsupportedOnce(typeId);
    const FieldTypeInfo& info = GetFieldTypeInfo(typeId);
    if (info.size <= 1) return true;
    if (!Inside(at, info.size)) return Fail("value outside the data", at);
    if (typeId == FieldType::String) return VisitString(at);
    if (typeId == FieldType::IdString) {
        if (!Claim(at, 4, 4)) return false;
        Swap32At(m_data + at);
        if (!m_values->TestAndSet(at + 4)) return true;
        return VisitString(at + 4);
    }
    if (!Claim(at, info.size, UnitAlignment(info.unitSize))) return false;
    SwapUnits(m_data + at, info.unitSize, info.unitCount);
    return true;
}

bool Converter::VisitList(uint32_t type, uint32_t at)
{
    uint32_t list;
    if (!Inside(at, 4)) return Fail("list offset outside the data", at);
    if (!Claim(at, 4, 4)) return false;
    Take32(at, list);
    if (list == kNone) return true;
    if (!Inside(list, 4)) return Fail("list outside the data", list);
    if (!m_blocks->TestAndSet(list)) return true; // a list shared by several fields
    if (!Claim(list, 4, 4)) return false;
    uint32_t count;
    Take32(list, count);
    const uint32_t first = list + 4;
    const uint64_t room = m_dataSize - static_cast<uint64_t>(first);
    const uint32_t element = type & ~kFlagList;

    if (IsReference(element)) {
        const uint32_t stride = IsGenericReference(element) ? 8 : 4;
        if (count > room / stride) return Fail("list longer than the data", list);
        if (!Spend(count)) return Fail("too much data for the file's size");
        for (uint32_t i = count; i-- > 0;) m_stack.push_back(Work{element, first + i * stride, kValue});
        return true;
    }
    if (IsStruct(element)) {
        const uint32_t index = TypeId(element);
        if (index >= m_structCount) return Fail("list of an undefined struct type", index);
        const uint32_t stride = m_structs[index].size;
        if (count > room / stride) return Fail("list longer than the data", list);
        if (!Spend(count)) return Fail("too much data for the file's size");
        for (uint32_t i = count; i-- > 0;) m_stack.push_back(Work{element, first + i * stride, kStruct});
        return true;
    }
    const uint32_t id = TypeId(element);
    if (!IsSupportedTypeId(id)) UnsupportedOnce(id);
    const FieldTypeInfo& info = GetFieldTypeInfo(id);
    if (count > room / info.size) return Fail("list longer than the data", list);
    if (info.size <= 1) return true;
    if (!Spend(count / 4 + 1)) return Fail("too much data for the file's size");
    if (id == FieldType::String || id == FieldType::IdString) {
        if (!Spend(count)) return Fail("too much data for the file's size");
        for (uint32_t i = count; i-- > 0;) m_stack.push_back(Work{id, first + i * info.size, kValue});
        return true;
    }
    // Plain values, converted here. A list none of whose bytes were reached before (the usual
    // case) is marked and claimed as one range and swapped without a test per element. In a
    // list that references reached already, an element reached before as a value must have
    // been claimed whole (the same value, converted then); every other element is claimed now.
    if (count == 0) return true;
    const uint32_t alignment = UnitAlignment(info.unitSize);
    if (first % alignment != 0) return Fail("value misaligned for its type", first);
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
            for (uint32_t i = 0; i < count; ++i, pos += info.size) swapOne(m_data + pos);
            return;
        }
        for (uint32_t i = 0; i < count && !damaged; ++i, pos += info.size) {
            if (!m_values->TestAndSet(pos)) {
                bool whole = true;
                for (uint32_t b = 0; b < info.size; b += 2) whole = whole && m_claimed->Test(pos + b);
                if (!whole) damaged = !Fail("fields overlap", pos);
                continue;
            }
            if (!Claim(pos, info.size, alignment)) damaged = true;
            else swapOne(m_data + pos);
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
        if (!Inside(at, 4)) return Fail("reference outside the data", at);
        if (!Claim(at, 4, 4)) return false;
        Take32(at, target);
        offsetAt = at + 4;
        if (offsetAt < at) return Fail("reference outside the data", at);
    } else {
        target = type & ~kFlagReference;
    }
    if (target == FieldType::String) return VisitString(offsetAt);
    uint32_t offset;
    if (!Inside(offsetAt, 4)) return Fail("reference outside the data", offsetAt);
    if (!Claim(offsetAt, 4, 4)) return false;
    Take32(offsetAt, offset);
    if (offset == kNone) return true;
    return PushTarget(target, offset);
}

bool Converter::Visit(const Work& w)
{
    if (w.offset >= m_dataSize) return Fail("value outside the data", w.offset);
    if (w.kind != kValue || IsEmbeddedStruct(w.type)) {
        if (TypeId(w.type) >= m_structCount) return Fail("undefined struct type", TypeId(w.type));
        if (w.kind != kEmbedded && !m_embeddable[TypeId(w.type)] && !m_walked->TestAndSet(w.offset)) return true;
        const StructInfo& info = m_structs[TypeId(w.type)];
        if (!Spend(info.fieldCount + 1)) return Fail("too much data for the file's size");
        for (uint32_t f = info.fieldCount; f-- > 0;) {
            const FieldDefinition& fd = m_fields[info.firstField + f];
            const uint64_t at = static_cast<uint64_t>(w.offset) + fd.offset;
            if (at >= m_dataSize) return Fail("field outside the data", at);
            const uint32_t id = TypeId(fd.type);
            if ((fd.type & (kFlagList | kFlagReference | kFlagStruct)) == 0 && id != FieldType::String &&
                id != FieldType::IdString) {
                // A plain value: converted at once rather than through the stack.
                const FieldTypeInfo& value = GetFieldTypeInfo(id);
                if (!IsSupportedTypeId(id)) UnsupportedOnce(id);
                if (value.size <= 1) continue;
                if (!Inside(at, value.size)) return Fail("value outside the data", at);
                if (!m_values->TestAndSet(static_cast<uint32_t>(at))) continue;
                if (!Claim(at, value.size, UnitAlignment(value.unitSize))) return false;
                SwapUnits(m_data + at, value.unitSize, value.unitCount);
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

bool Converter::WalkData()
{
    BitSet values(m_dataSize, 1), blocks(m_dataSize, 2), walked(m_dataSize, m_walkShift), claimed(m_dataSize, 1);
    m_values = &values;
    m_blocks = &blocks;
    m_walked = &walked;
    m_claimed = &claimed;
    if (m_dataSize == 0) return Fail("no data block");
    m_stack.push_back(Work{StructType(0), 0, kStruct});
    while (!m_stack.empty()) {
        const Work w = m_stack.back();
        m_stack.pop_back();
        const bool ok = Spend(1) ? Visit(w) : Fail("too much data for the file's size");
        if (!ok) {
            m_values = m_blocks = m_walked = m_claimed = nullptr;
            return false;
        }
    }
    m_values = m_blocks = m_walked = m_claimed = nullptr;
    return true;
}

bool Converter::Run()
{
    if (!m_file || m_size < kHeaderSize) return Fail("shorter than the header", m_size);
    uint32_t totalFields = 0;
    if (m_toBig) {
        if (!ValidateHeader() || !CheckFieldTables(totalFields) || !LoadTables(totalFields) || !WalkData()) return false;
        SwapFieldDefinitions();
        SwapStructDefinitions();
        Swap32At(m_file + kHeaderStructCount);
        Swap32At(m_file + kHeaderDataOffset);
        return true;
    }
    Swap32At(m_file + kHeaderStructCount);
    Swap32At(m_file + kHeaderDataOffset);
    if (!ValidateHeader()) return false;
    SwapStructDefinitions();
    if (!CheckFieldTables(totalFields)) return false;
    SwapFieldDefinitions();
    return LoadTables(totalFields) && WalkData();
}

} // namespace

bool GFFWriter::ConvertToBigEndian(uint8_t* bytes, uint32_t size)
{
    return Converter(bytes, size, true).Run();
}

bool GFFWriter::ConvertFromBigEndian(uint8_t* bytes, uint32_t size)
{
    return Converter(bytes, size, false).Run();
}
