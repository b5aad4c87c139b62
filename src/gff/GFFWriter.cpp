/*
 * Builds one GFF file in memory from a table of struct definitions and a growing data block. Entry
 * 0 of m_structs is the top-level struct and the others are added and deduplicated by AddStruct.
 * PlaceBlock appends every struct, list and string block to m_data and records its type in
 * m_blockTypes, so handles can check what an offset holds. Handles keep only the writer and
 * offsets, and they write through WriteData, which checks bounds. SetTopLevelStruct must come
 * before any block, because it empties the data block. GenerateOutput or FinishOutput then puts
 * the header and tables in front of the data and converts to big-endian when the platform asks for
 * it.
 */
#include "gff/GFFWriter.h"

#include "gff/GFFInternal.h"
#include "gff/GFFSchema.h"
#include "base/VxLog.h"

#include <algorithm>
#include <cstring>
#include <string_view>

// The lines the log names for these reports: fixed numbers users have always seen.
constexpr int kLineAttemptingWriteNonExistent = 48;
constexpr int kLineAttemptingSetReferenceGenericReference = 220;
constexpr int kLineAttemptingSetReferenceNonReference = 225;
constexpr int kLineNullReferenceArgument = 230;
constexpr int kLineAttemptingSpecifyNewType = 263;
constexpr int kLineAttemptingSetReferenceNonReference2 = 268;
constexpr int kLineNullFieldForReference = 273;
constexpr int kLineAttemptingSetIncorrectType = 295;
constexpr int kLineAttemptingSetNonExistent = 300;
constexpr int kLineAttemptingAssignStructReference = 308;
constexpr int kLineAttemptingSetReferenceNonReference3 = 313;
constexpr int kLineNullFieldForStructReference = 318;
constexpr int kLineAttemptedReadListBut = 371;
constexpr int kLineStructRequestedButFound = 759;
constexpr int kLineIndexOutBounds = 766;
constexpr int kLineAttemptedReadListBut2 = 903;
constexpr int kLineInvalidTargetPlatformGenerateOutput = 994;

using namespace GFF;
using GFFInternal::kWriterSource;

// ---------------------------------------------------------------------------------------------
// StructDefinition

void StructDefinition::AddField(uint32_t label, uint32_t type, uint32_t offset)
{
    // fieldCount is resynchronised after every add, so operator== and AddStruct see a count that
    // matches the array.
    fields.Add(FieldDefinition{label, type, offset});
    fieldCount = fields.Size();
}

// Offset 0 is only a placeholder: LayOut overwrites it. Passed straight to AddStruct, every such
// field stays at offset 0.
void StructDefinition::AddField(uint32_t label, uint32_t type)
{
    AddField(label, type, 0);
}

// AddStruct uses this to find a duplicate. fieldOffset is compared too, and WriteHead sets it on
// stored entries, so definitions that differ only there count as different.
bool StructDefinition::operator==(const StructDefinition& other) const
{
    if (typeCode != other.typeCode || fieldCount != other.fieldCount || fieldOffset != other.fieldOffset ||
        structSize != other.structSize || fields.Size() != other.fields.Size())
        return false;
    // Fields are compared in stored order; AddStruct normalises both sides (sorted by label)
    // before it compares.
    for (uint32_t i = 0; i < fields.Size(); ++i)
        if (!(fields[i] == other.fields[i])) return false;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Construction and struct types

GFFWriter::GFFWriter(uint32_t fileType, uint32_t fileVersion)
    : m_header{kMagic, kVersion, 0, fileType, fileVersion, 0, 0}
{
    // Reserves index 0 for the top-level struct. Size 0xFFFFFFFF keeps the placeholder from
    // equalling a normalised definition, unless one with code 0, no fields and that explicit size
    // is added.
    StructDefinition placeholder;
    placeholder.structSize = 0xFFFFFFFFu;
    m_structs.Add(placeholder);
}

uint32_t GFFWriter::StructAlignment(uint32_t structType) const
{
    // Follows the field at offset 0 through embedded structs; the walk is bounded by the number
    // of struct types, so a definition that embeds itself cannot loop.
    uint32_t index = structType;
    // At most Size() + 1 steps, so a chain of embedded structs that comes back to itself still
    // ends (returning 1).
    for (uint32_t step = 0; step <= m_structs.Size(); ++step) {
        if (index >= m_structs.Size()) return 1;
        const StructDefinition& def = m_structs[index];
        const FieldDefinition* first = nullptr;
        for (const FieldDefinition& f : def.fields)
            if (f.offset == 0) {
                first = &f;
                break;
            }
        // A struct with no field at offset 0, an empty one included, has alignment 1.
        if (!first) return 1;
        // The alignment of a struct is that of its field at offset 0, followed down through
        // embedded structs: B embeds A at 0, A has a FLOAT64 at 0, so B gets the FLOAT64 row's
        // alignment.
        if (!IsEmbeddedStruct(first->type)) return FieldAlignment(first->type);
        index = TypeId(first->type);
    }
    return 1;
}

uint32_t GFFWriter::StructSize(uint32_t structType) const
{
    // An undefined type warns and gives size 1, so layout and indexing go on.
    if (structType >= m_structs.Size()) {
        Warn(kWriterSource, GFFInternal::kLineUnknownStructType, "Struct type %u is not defined", structType);
        return 1;
    }
    return m_structs[structType].structSize;
}

uint32_t GFFWriter::FieldAlignment(uint32_t type) const
{
    // Lists and references are stored as 32-bit offsets, so they align to 4. That includes generic
    // references, which take 8 bytes. They are tested before IsStruct, so a list of structs lands
    // here.
    if (IsList(type) || IsReference(type)) return 4;
    if (IsStruct(type)) return StructAlignment(TypeId(type));
    // An unsupported id is reported, and its row is still used for the alignment.
    if (!IsSupportedTypeId(TypeId(type))) GFFInternal::ReportUnsupportedType(TypeId(type));
    return GetFieldTypeInfo(TypeId(type)).alignment;
}

uint32_t GFFWriter::FieldSize(uint32_t type) const
{
    if (IsList(type)) return 4;
    // A generic reference holds a type word plus an offset (8 bytes); a typed one holds only the
    // offset.
    if (IsReference(type)) return IsGenericReference(type) ? 8 : 4;
    if (IsStruct(type)) return StructSize(TypeId(type));
    if (!IsSupportedTypeId(TypeId(type))) GFFInternal::ReportUnsupportedType(TypeId(type));
    return GetFieldTypeInfo(TypeId(type)).size;
}

void GFFWriter::LayOut(StructDefinition& definition) const
{
    struct Entry {
        FieldDefinition* field;
        uint32_t alignment;
    };
    VxDynArray<Entry> order;
    for (FieldDefinition& f : definition.fields) order.Add(Entry{&f, FieldAlignment(f.type)});
    // Stable sort by descending alignment: larger-aligned fields go first, and ties keep their
    // declared order. UINT8, FLOAT64, UINT32 become FLOAT64 at 0, UINT32 at 8 and UINT8 at 12.
    std::stable_sort(order.begin(), order.end(), [](const Entry& a, const Entry& b) { return a.alignment > b.alignment; });
    uint64_t running = 0;
    for (Entry& e : order) {
        running = RoundUp(running, e.alignment);
        e.field->offset = static_cast<uint32_t>(running);
        running += FieldSize(e.field->type);
    }
    // The size rounds up to the largest alignment, so list elements placed back to back stay
    // aligned. In the example, 13 becomes 16. A struct with no fields stays 0, and Normalise then
    // makes it 1.
    if (!order.IsEmpty()) running = RoundUp(running, order[0].alignment);
    definition.structSize = static_cast<uint32_t>(running);
}

void GFFWriter::Normalise(StructDefinition& definition)
{
    // FindField's binary search depends on this order by label. The sort is stable, so duplicate
    // labels keep their order and the first one is found.
    std::stable_sort(definition.fields.begin(), definition.fields.end(),
                     [](const FieldDefinition& a, const FieldDefinition& b) { return a.label < b.label; });
    definition.fieldCount = definition.fields.Size();
    if (definition.structSize == 0) definition.structSize = 1;
}

uint32_t GFFWriter::AddStruct(const StructDefinition& definition)
{
    StructDefinition copy = definition;
    Normalise(copy);
    // Linear search over all stored definitions, entry 0 included; an identical one gives back its
    // index and nothing is added.
    for (uint32_t i = 0; i < m_structs.Size(); ++i)
        if (m_structs[i] == copy) return i;
    m_structs.Add(std::move(copy));
    return m_structs.Size() - 1;
}

uint32_t GFFWriter::AddStructWithLayout(const StructDefinition& definition)
{
    StructDefinition copy = definition;
    // The layout is computed before AddStruct sorts by label, so offsets follow declaration order,
    // not label order.
    LayOut(copy);
    return AddStruct(copy);
}

void GFFWriter::SetTopLevelStruct(const StructDefinition& definition)
{
    StructDefinition copy = definition;
    LayOut(copy);
    Normalise(copy);
    m_structs[0] = std::move(copy);
    // Everything from an earlier file is dropped: blocks, their types, shared strings and the last
    // output, whose pointers are no longer valid.
    m_data.Clear();
    m_output.Clear();
    m_blockTypes.clear();
    m_stringIndex.Clear();
    const uint32_t size = m_structs[0].structSize;
    // Raised and never lowered, so the data offset in the file keeps the top-level struct at data
    // offset 0 aligned. A value from an earlier file carries over.
    m_dataAlignment = std::max(m_dataAlignment, StructAlignment(0));
    m_data.Resize(size);
    // The top-level instance fills the new block from offset 0, with every byte set to 0xFF until
    // it is set. No block type is recorded for it.
    std::memset(m_data.Data(), 0xFF, size);
}

// ---------------------------------------------------------------------------------------------
// Blocks

void GFFWriter::ReserveData(uint64_t bytes)
{
    // The sum is taken in 64 bits so it cannot wrap; past the container's limit the hint is
    // silently dropped.
    const uint64_t total = static_cast<uint64_t>(m_data.Size()) + bytes;
    if (total <= VxDynArray<uint8_t>::kMaxElements) m_data.Reserve(static_cast<size_t>(total));
}

uint32_t GFFWriter::PlaceBlock(uint32_t blockType, bool counted, uint32_t elementSize, uint32_t elementAlignment,
                               uint32_t count, const void* contents)
{
    // Layout of a block: pad1 makes the count word 4-aligned, then the 4-byte count, and pad2
    // makes the first element aligned. With n = 10, counted, alignment 8, the count goes at 12 and
    // the elements at 16.
    const uint64_t n = m_data.Size();
    uint64_t pad1 = 0;
    uint64_t header = 0;
    if (counted) {
        // A counted block's count word needs the data block to be at least 4-aligned in the file.
        m_dataAlignment = std::max(m_dataAlignment, 4u);
        pad1 = RoundUp(n, 4) - n;
        header = 4;
    }
    if (elementAlignment == 0) elementAlignment = 1;
    // pad2 is measured from where the elements would start, so it goes before the count word: with
    // alignment 16 and n + pad1 + header = 20, pad2 is 12, the count goes at 24 and the elements
    // at 28 + 4 = 32.
    const uint64_t pad2 = RoundUp(n + pad1 + header, elementAlignment) - (n + pad1 + header);
    m_dataAlignment = std::max(m_dataAlignment, elementAlignment);
    const uint64_t payload = static_cast<uint64_t>(elementSize) * count;
    const uint64_t total = n + pad1 + pad2 + header + payload;
    if (total > VxDynArray<uint8_t>::kMaxElements) {
        m_data.Resize(total); // raises "Array is too long, some behaviour is undefined"
        // The caller gets kNone as the offset of a block too large to place.
        return kNone;
    }
    m_data.Resize(total);
    // All new bytes, padding included, become 0xFF before the count and contents go in.
    std::memset(m_data.Data() + n, 0xFF, static_cast<size_t>(total - n));
    const uint32_t offset = static_cast<uint32_t>(n + pad1 + pad2);
    // The count is stored in the machine's order; output conversion swaps it later.
    if (counted) Store32(m_data.Data() + offset, count);
    // Without contents, the elements stay 0xFF.
    if (contents && payload) std::memcpy(m_data.Data() + offset + header, contents, static_cast<size_t>(payload));
    // Offsets never decrease; an empty block shares its offset with the next one, which
    // then replaces its type.
    if (!m_blockTypes.empty() && m_blockTypes.back().offset == offset)
        m_blockTypes.back().type = blockType;
    else
        m_blockTypes.push_back({offset, blockType});
    return offset;
}

const uint32_t* GFFWriter::FindBlockType(uint32_t offset) const
{
    // A binary search works because PlaceBlock appends offsets in ascending order.
    auto it = std::lower_bound(m_blockTypes.begin(), m_blockTypes.end(), offset,
                               [](const BlockType& b, uint32_t o) { return b.offset < o; });
    // Only an exact block start matches; an offset inside a block finds nothing.
    return it != m_blockTypes.end() && it->offset == offset ? &it->type : nullptr;
}

uint32_t GFFWriter::CreateStruct(uint32_t structType, const void* contents)
{
    // A single struct has no count word, and its alignment comes from its first field.
    return PlaceBlock(StructType(structType), false, StructSize(structType), StructAlignment(structType), 1, contents);
}

uint32_t GFFWriter::CreateStructList(uint32_t structType, uint32_t count, const void* contents)
{
    // No block is placed for an empty list; kNone then stands for it wherever it is stored.
    if (count == 0) return kNone;
    return PlaceBlock(StructListType(structType), true, StructSize(structType), StructAlignment(structType), count,
                      contents);
}

GFFWriter::StructListHandle GFFWriter::CreateTopLevelStructList(uint32_t label, uint32_t structType, uint32_t count)
{
    // For count 0 this stores kNone in the field. GetStructList(kNone) then gives an empty handle
    // without a warning.
    const uint32_t offset = CreateStructList(structType, count);
    StructHandle top = GetTopLevelStruct();
    top.SetReference(top.FindField(label), offset);
    return GetStructList(offset);
}

uint32_t GFFWriter::CreateReferenceList(uint32_t structType, uint32_t count, const uint32_t* offsets)
{
    if (count == 0) return kNone;
    // The elements are 4-byte offsets to structs of that type; WriteData or `offsets` fills them.
    return PlaceBlock(ReferenceListType(structType), true, 4, 4, count, offsets);
}

uint32_t GFFWriter::CreateGenericReferenceList(uint32_t count, const uint32_t* contents)
{
    if (count == 0) return kNone;
    // Each element is a (type word, offset) pair: 8 bytes, aligned 4.
    return PlaceBlock(kGenericReferenceList, true, 8, 4, count, contents);
}

// The element size and alignment of a list of T: those of its value type's row.
template <typename T>
uint32_t GFFWriter::CreateList(uint32_t count, const T* contents)
{
    constexpr uint32_t typeId = GFF::kTypeIdOf<T>;
    static_assert(typeId != kNone, "not a value type of a list");
    // An empty list places no block, the same as the other Create functions.
    if (count == 0) return kNone;
    const FieldTypeInfo& element = GetFieldTypeInfo(typeId);
    return PlaceBlock(ListOf(typeId), true, element.size, element.alignment, count, contents);
}

template uint32_t GFFWriter::CreateList<uint8_t>(uint32_t count, const uint8_t* contents);
template uint32_t GFFWriter::CreateList<uint16_t>(uint32_t count, const uint16_t* contents);
template uint32_t GFFWriter::CreateList<float>(uint32_t count, const float* contents);
template uint32_t GFFWriter::CreateList<Vector3f>(uint32_t count, const Vector3f* contents);

uint32_t GFFWriter::CreateString(std::u16string_view text)
{
    // Empty text is never stored; it is always kNone.
    if (text.empty()) return kNone;
    const uint32_t hash = m_stringIndex.Hash(text);
    // Equal text is found by comparing against the units already stored in the data block, through
    // StringAt, so no second copy of the text is kept.
    const uint32_t found = m_stringIndex.Find(text, hash, [this](uint32_t at) { return StringAt(at); });
    if (found != StringIndex::kNotFound) return found;
    // Larger text could not have its count (size + 1) or its byte count represented, so the
    // container's too-long error is raised and kNone returned.
    if (text.size() >= 0x7FFFFFFFu) {
        m_data.Resize(VxDynArray<uint8_t>::kMaxElements + 1); // "Array is too long, ..."
        return kNone;
    }
    // The count includes the terminator: u"text" gives count 5, a 10-byte payload and a 14-byte
    // block.
    const uint32_t count = static_cast<uint32_t>(text.size()) + 1;
    const uint32_t offset = PlaceBlock(FieldType::String, true, 2, 2, count, nullptr);
    if (offset == kNone) return kNone;
    // Units are copied raw in the machine's order and followed by a zero terminator unit.
    uint8_t* units = m_data.Data() + offset + 4;
    std::memcpy(units, text.data(), text.size() * 2);
    std::memset(units + text.size() * 2, 0, 2);
    // Indexed only once the block holds its text, since Find reads the text back through StringAt.
    m_stringIndex.Insert(offset, hash);
    return offset;
}

std::u16string_view GFFWriter::StringAt(uint32_t offset) const
{
    // A string block: its count (the terminator included), then the UTF-16 units. The units
    // are 2-aligned in the data block, whose storage is aligned for any type.
    const uint32_t count = ReadData32(offset);
    // A zero count, or one that runs past the data block, gives an empty view.
    if (count == 0 || (m_data.Size() - offset - 4) / 2 < count) return {};
    return {reinterpret_cast<const char16_t*>(m_data.Data() + offset + 4), static_cast<size_t>(count) - 1};
}

bool GFFWriter::WriteData(uint32_t offset, const void* bytes, uint32_t size)
{
    // Checked by subtraction so offset + size cannot wrap: offset 0xFFFFFFF0 with size 0x20 is
    // rejected.
    if (offset > m_data.Size() || size > m_data.Size() - offset) {
        Warn(kWriterSource, GFFInternal::kLineWriteOutside,
             "Write of %u bytes at offset %u lies outside the data block (size %u)", size, offset, m_data.Size());
        return false;
    }
    if (size) std::memcpy(m_data.Data() + offset, bytes, size);
    return true;
}

uint32_t GFFWriter::ReadData32(uint32_t offset) const
{
    // Anything that cannot hold a whole 4-byte word reads as 0, which list handles then treat as
    // an empty count.
    if (offset > m_data.Size() || m_data.Size() - offset < 4) return 0;
    return Load32(m_data.Data() + offset);
}

// ---------------------------------------------------------------------------------------------
// Handles

GFFWriter::StructHandle GFFWriter::GetStruct(uint32_t offset)
{
    const uint32_t* type = FindBlockType(offset);
    // An offset with no recorded block counts as type word 0. The handle is made all the same,
    // after the warning.
    const uint32_t recorded = type ? *type : 0;
    if (!IsStruct(recorded)) Warn(kWriterSource, kLineStructRequestedButFound, "Struct requested but not found");
    return StructHandle(this, TypeId(recorded), offset);
}

GFFWriter::StructListHandle GFFWriter::GetStructList(uint32_t offset)
{
    uint32_t recorded = 0;
    // kNone (an empty list) is accepted without a warning, and its handle has count 0.
    if (offset != kNone) {
        const uint32_t* type = FindBlockType(offset);
        recorded = type ? *type : 0;
        // The block must be both a list and a list of structs.
        if (!IsList(recorded) || !IsStruct(recorded))
            Warn(kWriterSource, kLineAttemptedReadListBut, "Attempted to read list but found either non list or a list of the wrong type");
    }
    return StructListHandle(this, offset, TypeId(recorded));
}

GFFWriter::GenericReferenceListHandle GFFWriter::GetGenericReferenceList(uint32_t offset)
{
    if (offset != kNone) {
        const uint32_t* type = FindBlockType(offset);
        if (!type || *type != kGenericReferenceList)
            Warn(kWriterSource, kLineAttemptedReadListBut2, "Attempted to read list but found either non list or a list of the wrong type");
    }
    return GenericReferenceListHandle(this, offset);
}

uint32_t GFFWriter::StructListHandle::GetCount() const
{
    if (!m_writer || m_offset == kNone) return 0;
    // The count comes from the block's count word in the data block.
    return m_writer->ReadData32(m_offset);
}

GFFWriter::StructHandle GFFWriter::StructListHandle::operator[](uint32_t index) const
{
    // The warning does not stop it: a handle past the count is still returned, and writes through
    // it are left to WriteData's bounds check.
    if (index >= GetCount()) Warn(kWriterSource, kLineIndexOutBounds, "Index out of bounds");
    const uint64_t size = m_writer ? m_writer->StructSize(m_structType) : 0;
    // Element i sits at offset + 4 + i * size; with offset 12 and size 20, element 2 is at 56.
    const uint64_t at = static_cast<uint64_t>(m_offset) + 4 + index * size;
    return StructHandle(m_writer, m_structType, static_cast<uint32_t>(at));
}

uint32_t GFFWriter::GenericReferenceListHandle::GetCount() const
{
    if (!m_writer || m_offset == kNone) return 0;
    return m_writer->ReadData32(m_offset);
}

void GFFWriter::GenericReferenceListHandle::Set(uint32_t index, uint32_t type, uint32_t offset)
{
    if (index >= GetCount()) {
        Warn(kWriterSource, kLineIndexOutBounds, "Index out of bounds");
        return;
    }
    const uint32_t pair[2] = {type, offset};
    // Element i sits at offset + 4 + 8i, type word first; WriteData rejects a write past the
    // block.
    m_writer->WriteData(m_offset + 4 + index * 8, pair, 8);
}

void GFFWriter::GenericReferenceListHandle::Set(uint32_t index, const StructHandle& target)
{
    Set(index, StructType(target.GetStructType()), target.GetOffset());
}

const FieldDefinition* GFFWriter::StructHandle::FindField(uint32_t label) const
{
    // A binary search: correct only because Normalise sorted the fields by label.
    if (!m_writer || m_structType >= m_writer->m_structs.Size()) return nullptr;
    const VxDynArray<FieldDefinition>& fields = m_writer->m_structs[m_structType].fields;
    const FieldDefinition* it = std::lower_bound(fields.begin(), fields.end(), label,
                                                 [](const FieldDefinition& f, uint32_t l) { return f.label < l; });
    return (it != fields.end() && it->label == label) ? it : nullptr;
}

void GFFWriter::StructHandle::Write(const FieldDefinition* field, const void* bytes, uint32_t size)
{
    // The offset is computed in 64 bits and capped at kNone, so an overflowing position is
    // rejected by WriteData instead of wrapping to a small offset.
    m_writer->WriteData(static_cast<uint32_t>(std::min<uint64_t>(static_cast<uint64_t>(m_offset) + field->offset, kNone)),
                        bytes, size);
}

bool GFFWriter::StructHandle::CheckSet(const FieldDefinition* field, uint32_t typeId) const
{
    // A missing field blocks the write. A wrong type only warns and returns true, so the value is
    // still written.
    if (!field || !m_writer) {
        Warn(kWriterSource, kLineAttemptingSetNonExistent, "Attempting to set non-existent field");
        return false;
    }
    if (TypeId(field->type) != typeId) Warn(kWriterSource, kLineAttemptingSetIncorrectType, "Attempting to set incorrect type");
    return true;
}

// Each overload writes exactly sizeof(value) bytes of the argument at the field's position.
#define KORDANE_GFF_SET(Type, Id)                                              \
    void GFFWriter::StructHandle::Set(const FieldDefinition* field, Type value) \
    {                                                                           \
        if (CheckSet(field, Id)) Write(field, &value, sizeof(value));           \
    }
KORDANE_GFF_SET(uint8_t, FieldType::UINT8)
KORDANE_GFF_SET(int8_t, FieldType::INT8)
KORDANE_GFF_SET(uint16_t, FieldType::UINT16)
KORDANE_GFF_SET(int16_t, FieldType::INT16)
KORDANE_GFF_SET(uint32_t, FieldType::UINT32)
KORDANE_GFF_SET(int32_t, FieldType::INT32)
KORDANE_GFF_SET(uint64_t, FieldType::UINT64)
KORDANE_GFF_SET(int64_t, FieldType::INT64)
KORDANE_GFF_SET(float, FieldType::FLOAT32)
KORDANE_GFF_SET(double, FieldType::FLOAT64)
KORDANE_GFF_SET(const Vector3f&, FieldType::Vector3f)
KORDANE_GFF_SET(const Vector4f&, FieldType::Vector4f)
KORDANE_GFF_SET(const Quaternionf&, FieldType::Quaternionf)
KORDANE_GFF_SET(const Color4f&, FieldType::Color4f)
KORDANE_GFF_SET(const Matrix4x4f&, FieldType::Matrix4x4f)
#undef KORDANE_GFF_SET

void GFFWriter::StructHandle::SetIdString(const FieldDefinition* field, uint32_t id, uint32_t stringOffset)
{
    const uint32_t pair[2] = {id, stringOffset};
    // The 8 bytes go in this order: identifier, then string offset.
    if (CheckSet(field, FieldType::IdString)) Write(field, pair, 8);
}

void GFFWriter::StructHandle::SetReference(const FieldDefinition* field, uint32_t offset)
{
    if (!field || !m_writer) {
        Warn(kWriterSource, kLineNullReferenceArgument, "NULL argument, doing nothing");
        return;
    }
    // Only fields that hold a 32-bit offset are accepted: references, lists and String.
    if (!IsReference(field->type) && !IsList(field->type) && TypeId(field->type) != FieldType::String) {
        Warn(kWriterSource, kLineAttemptingSetReferenceNonReference, "Attempting to SetReference on non-reference field");
        return;
    }
    // A generic reference that is not a list needs a type word as well, which the three-argument
    // overload writes. A generic list takes a plain offset.
    if (TypeId(field->type) == kGenericId && !IsList(field->type)) {
        Warn(kWriterSource, kLineAttemptingSetReferenceGenericReference, "Attempting to SetReference on generic reference without specifying type");
        return;
    }
    Write(field, &offset, 4);
}

void GFFWriter::StructHandle::SetReference(const FieldDefinition* field, uint32_t type, uint32_t offset)
{
    if (!field || !m_writer) {
        Warn(kWriterSource, kLineNullFieldForReference, "NULL field argument, doing nothing");
        return;
    }
    if (!IsReference(field->type)) {
        Warn(kWriterSource, kLineAttemptingSetReferenceNonReference2, "Attempting to SetReference on a non-reference field");
        return;
    }
    // Only a generic reference takes a type word. A typed reference's type is fixed by its
    // definition.
    if (TypeId(field->type) != kGenericId) {
        Warn(kWriterSource, kLineAttemptingSpecifyNewType, "Attempting to specify new type to reference");
        return;
    }
    const uint32_t pair[2] = {type, offset};
    Write(field, pair, 8);
}

void GFFWriter::StructHandle::SetReference(const FieldDefinition* field, const StructHandle& target)
{
    if (!field || !m_writer) {
        Warn(kWriterSource, kLineNullFieldForStructReference, "Field argument is NULL, doing nothing");
        return;
    }
    if (!IsReference(field->type)) {
        Warn(kWriterSource, kLineAttemptingSetReferenceNonReference3, "Attempting to SetReference on a non-reference field");
        return;
    }
    // A generic reference gets the target's struct type as a type word next to its offset.
    if (!IsList(field->type) && IsGenericReference(field->type)) {
        const uint32_t pair[2] = {StructType(target.GetStructType()), target.GetOffset()};
        Write(field, pair, 8);
        return;
    }
    // A typed reference takes the struct only when the struct types match.
    if (!IsList(field->type) && IsStruct(field->type) && TypeId(field->type) == target.GetStructType()) {
        const uint32_t offset = target.GetOffset();
        Write(field, &offset, 4);
        return;
    }
    // Lists, and typed references to another struct type, end here with nothing written.
    Warn(kWriterSource, kLineAttemptingAssignStructReference, "Attempting to assign struct to reference of incorrect type");
}

GFFWriter::StructHandle GFFWriter::StructHandle::GetEmbeddedStruct(const FieldDefinition* field) const
{
    if (!field) {
        Warn(kWriterSource, kLineAttemptingWriteNonExistent, "Attempting to write to non-existent field");
        // Without a field, the handle points at data offset 0, with type TypeId(0).
        return StructHandle(m_writer, TypeId(0), 0);
    }
    const uint64_t at = static_cast<uint64_t>(m_offset) + field->offset;
    // Capped at kNone so that writes through an overflowing position fail WriteData's check.
    return StructHandle(m_writer, TypeId(field->type), static_cast<uint32_t>(std::min<uint64_t>(at, kNone)));
}

// ---------------------------------------------------------------------------------------------
// Output

bool GFFWriter::IsBigEndianPlatform(uint32_t platform)
{
    if (platform == kPlatformPS3 || platform == kPlatformX360) return true;
    // Any other code warns, but the file is still written little-endian with that code in the
    // header.
    if (platform != kPlatformPC) Warn(kWriterSource, kLineInvalidTargetPlatformGenerateOutput, "Invalid target platform as argument to GenerateOutput");
    return false;
}

bool GFFWriter::OutputLayout(uint64_t& outDataOffset, uint64_t& outTotal) const
{
    const uint64_t structCount = m_structs.Size();
    uint64_t fieldCount = 0;
    for (const StructDefinition& def : m_structs) fieldCount += def.fields.Size();
    // The tables are the header, one entry per struct type, and then every field definition. All
    // of it is counted in 64 bits.
    const uint64_t tables = kHeaderSize + kStructDefSize * structCount + kFieldDefSize * fieldCount;
    // The data offset rounds up to the data block's largest alignment, so offsets aligned within
    // the block stay aligned in the file.
    outDataOffset = RoundUp(tables, m_dataAlignment);
    outTotal = outDataOffset + m_data.Size();
    return outTotal <= VxDynArray<uint8_t>::kMaxElements;
}

void GFFWriter::WriteHead(uint8_t* out, uint32_t platform, uint64_t dataOffset)
{
    // The whole front is 0xFF first, so the padding between the tables and the data is 0xFF.
    std::memset(out, 0xFF, static_cast<size_t>(dataOffset));
    const uint64_t structCount = m_structs.Size();
    // The header words are, in order: magic, version, platform, file type, file version, struct
    // count and data offset. Only platform, count and offset change per output.
    m_header[5] = static_cast<uint32_t>(structCount);
    m_header[2] = platform;
    m_header[6] = static_cast<uint32_t>(dataOffset);
    for (uint32_t i = 0; i < 7; ++i) Store32(out + 4 * i, m_header[i]);

    // Field definitions follow the struct table in struct order, and each struct's fieldOffset is
    // written back into m_structs.
    uint32_t fieldAt = static_cast<uint32_t>(kHeaderSize + kStructDefSize * structCount);
    for (uint32_t s = 0; s < structCount; ++s) {
        StructDefinition& def = m_structs[s];
        def.fieldOffset = fieldAt;
        uint8_t* entry = out + kHeaderSize + kStructDefSize * s;
        Store32(entry + kStructDefCode, def.typeCode);
        Store32(entry + kStructDefFieldCount, def.fields.Size());
        Store32(entry + kStructDefFieldOffset, def.fieldOffset);
        Store32(entry + kStructDefSizeOffset, def.structSize);
        for (const FieldDefinition& f : def.fields) {
            Store32(out + fieldAt + kFieldDefLabel, f.label);
            Store32(out + fieldAt + kFieldDefType, f.type);
            Store32(out + fieldAt + kFieldDefOffset, f.offset);
            fieldAt += kFieldDefSize;
        }
    }
}

GFFWriter::Output GFFWriter::GenerateOutput(uint32_t platform)
{
    // The platform is checked, with any warning, before the layout can fail.
    const bool bigEndian = IsBigEndianPlatform(platform);
    uint64_t dataOffset = 0;
    uint64_t total = 0;
    if (!OutputLayout(dataOffset, total)) {
        // Oversized output raises the container's too-long error, and an empty Output is returned.
        m_output.Resize(total); // "Array is too long, some behaviour is undefined"
        return Output{};
    }
    // m_output is reused, so an Output from an earlier call no longer points at valid bytes.
    m_output.Resize(total);
    uint8_t* out = m_output.Data();
    WriteHead(out, platform, dataOffset);
    if (m_data.Size()) std::memcpy(out + dataOffset, m_data.Data(), m_data.Size());

    // A file the conversion refuses (a struct definition whose fields lie beyond the data, say)
    // is not handed out half converted.
    if (bigEndian && !ConvertToBigEndian(out, static_cast<uint32_t>(total))) {
        // On a failed conversion the buffer is emptied and nothing is handed out.
        m_output.Clear();
        return Output{};
    }
    return Output{out, static_cast<uint32_t>(total)};
}

bool GFFWriter::GenerateOutput(uint32_t platform, VxDynArray<uint8_t>& outBytes)
{
    const Output out = GenerateOutput(platform);
    // No file leaves outBytes as it was.
    if (!out.data) return false;
    outBytes.Resize(out.size);
    if (out.size) std::memcpy(outBytes.Data(), out.data, out.size);
    return true;
}

GFFWriter::Output GFFWriter::FinishOutput(uint32_t platform)
{
    uint64_t dataOffset = 0;
    uint64_t total = 0;
    const bool fits = OutputLayout(dataOffset, total);
    // The in-place path needs the data block's capacity to hold the whole file. Otherwise the file
    // is copied as by GenerateOutput and the blocks are then discarded.
    if (!fits || m_data.Capacity() < total) {
        const Output out = GenerateOutput(platform);
        m_data.Clear();
        m_blockTypes.clear();
        m_stringIndex.Clear();
        return out;
    }
    // The platform is checked only on the in-place path; the fallback checks it inside
    // GenerateOutput.
    const bool bigEndian = IsBigEndianPlatform(platform);
    // The data moves up by the tables' size within its own storage, and the tables go in front.
    const size_t dataSize = m_data.Size();
    // Capacity covers total, so the storage stays put and `out` points at it.
    m_data.Resize(total);
    uint8_t* out = m_data.Data();
    // The old and new data ranges overlap, which needs memmove. It runs before WriteHead
    // overwrites the front.
    if (dataSize) std::memmove(out + dataOffset, out, dataSize);
    WriteHead(out, platform, dataOffset);
    // The storage becomes the output (a move keeps it where it is); the data block is empty.
    m_output = std::move(m_data);
    m_data = VxDynArray<uint8_t>();
    m_blockTypes.clear();
    m_stringIndex.Clear();
    // Conversion comes after the head is written, since the file's own tables drive it. On failure
    // the output is emptied and the blocks stay gone.
    if (bigEndian && !ConvertToBigEndian(out, static_cast<uint32_t>(total))) {
        m_output.Clear();
        return Output{};
    }
    return Output{out, static_cast<uint32_t>(total)};
}
