/*
 * Reads values out of a GFF file held in memory without copying it. The tables are checked once
 * when the reader is built; after that each lookup finds a field with FindField's binary search
 * over the struct type's label-sorted definitions, reads it with ReadValue's check against the
 * data block and, for lists, passes ElementsInside before a view is returned. Damage and type
 * mismatches become warnings and empty or default results, not failures. With m_observation set,
 * MissingField, Warning and Outside only set its noticed flag, and ReadValue and ReadData32 record
 * each read as an offset and size pair.
 */
#include "gff/GFFReader.h"

#include "gff/GFFInternal.h"
#include "base/VxLog.h"

#include <cstring>

using namespace GFF;
using GFFInternal::kReaderSource;

namespace GFFInternal {

// Uses the reader's log source, so users of the type table in other files report under the
// reader's name.
void ReportUnsupportedType(uint32_t typeId)
{
    Warn(kReaderSource, kLineUnsupportedType, "Unsupported type %u", typeId);
}

} // namespace GFFInternal

// With an observation attached, a missing field only sets its noticed flag. Otherwise it is logged
// on the GFF channel, and `list` picks the wording for an empty-list or a default-value result.
void GFFReader::MissingField(int line, bool list) const
{
    if (m_observation) {
        m_observation->noticed = true;
        return;
    }
    Log(kReaderSource, line, LOG_GFF,
        list ? "Reading missing field from GFF. Returning empty list" : "Reading missing field from GFF. Returning default value");
}

void GFFReader::Warning(int line, const char* text) const
{
    if (m_observation) m_observation->noticed = true;
    else Warn(kReaderSource, line, "%hs", text);
}

// The checks are independent, so one stored type can give several warnings: a UINT32 list asked
// for as UINT32 warns at 1074, and again at 1078 because the list flag makes the words differ.
void GFFReader::CheckValueType(uint32_t storedType, uint32_t typeId) const
{
    if (IsList(storedType)) Warning(1074, "Data requested but stored type is a list");
    if (IsStruct(storedType)) Warning(1075, "Data requested but stored type is a struct");
    if (IsReference(storedType)) Warning(1076, "Data requested but stored type is a reference");
    if (storedType != typeId) Warning(1078, "Type requested does not match stored type");
}

// room is the number of bytes after the list's 4-byte count. It needs listOffset + 4 to lie within
// the data, which callers secure by reading the count with ReadData32 first. Dividing instead of
// multiplying count by elementSize avoids overflow: with 100 bytes left and 8-byte elements, room
// / 8 is 12, so a count of 12 passes and 13 is refused. A zero element size is refused too.
bool GFFReader::ElementsInside(uint32_t listOffset, uint32_t count, uint32_t elementSize) const
{
    const uint64_t room = GetDataSize() - (static_cast<uint64_t>(listOffset) + 4);
    if (elementSize == 0 || count > room / elementSize) {
        Outside("List elements", listOffset);
        return false;
    }
    return true;
}

void GFFReader::Outside(const char* what, uint64_t offset) const
{
    if (m_observation) {
        m_observation->noticed = true;
        return;
    }
    Warn(kReaderSource, GFFInternal::kLineReaderOutside, "Outside the file: %s at offset %llu", what,
         static_cast<unsigned long long>(offset));
}

// A null pointer is taken as size 0. A file shorter than the header gets no tables and no warning.
// A table failure is logged, but the reader is still built.
GFFReader::GFFReader(const uint8_t* bytes, uint32_t size, PlatformNotice notice)
    : m_bytes(bytes), m_size(bytes ? size : 0)
{
    NoticePlatform(notice);
    if (m_size < kHeaderSize) return;
    const Failure failure = ReadTables(m_bytes, m_size, ByteOrder::kLittle, m_tables);
    if (failure)
        Warn(kReaderSource, GFFInternal::kLineReaderOutside, "Damaged GFF tables, nothing read: %s (%llu)", failure.Message(),
             static_cast<unsigned long long>(failure.offset));
}

// Uses tables read earlier, so the bytes are not checked again.
GFFReader::GFFReader(const GFF::Tables& tables, PlatformNotice notice)
    : m_bytes(tables.bytes), m_size(tables.size), m_tables(tables)
{
    NoticePlatform(notice);
}

// kQuiet skips the platform check; the other platforms warn through Warning, so an observation
// suppresses them too.
void GFFReader::NoticePlatform(PlatformNotice notice) const
{
    if (notice == kQuiet) return;
    const uint32_t platform = GetPlatform();
    if (platform == kPlatformX360) Warning(971, "An Xbox 360 format GFF is being read on a PC. This game will crash.");
    else if (platform == kPlatformPS3) Warning(972, "A PS3 format GFF is being read on a PC. This game will crash.");
}

// Returns 0 for any word not wholly inside a file at least one header long. The first test stops
// m_size - byteOffset from wrapping.
uint32_t GFFReader::GetHeaderWord(uint32_t byteOffset) const
{
    if (byteOffset > m_size || m_size - byteOffset < 4 || m_size < kHeaderSize) return 0;
    return Load32(m_bytes + byteOffset);
}

// Compares by subtraction after checking dataOffset <= dataSize, so no sum is formed that could
// overflow.
bool GFFReader::DataRangeInside(uint64_t dataOffset, uint64_t size) const
{
    const uint64_t dataSize = GetDataSize();
    return dataOffset <= dataSize && size <= dataSize - dataOffset;
}

// The 64-bit offset lets callers pass listOffset + 4 + 4 * index without wrapping. The cast to 32
// bits happens only after the range check passes.
bool GFFReader::ReadData32(uint64_t dataOffset, uint32_t& outValue) const
{
    if (!DataRangeInside(dataOffset, 4)) return false;
    if (m_observation) m_observation->reads.emplace_back(dataOffset, 4);
    outValue = Load32(DataAt(static_cast<uint32_t>(dataOffset)));
    return true;
}

// An out-of-range struct type returns false and leaves every output untouched.
bool GFFReader::GetStructDefinition(uint32_t structType, uint32_t& outCode, uint32_t& outFieldCount,
                                    uint32_t& outFieldOffset, uint32_t& outStructSize) const
{
    if (structType >= m_tables.structCount) return false;
    const StructTable& s = m_tables.structs[structType];
    outCode = s.code;
    outFieldCount = s.fieldCount;
    outFieldOffset = s.fieldOffset;
    outStructSize = s.size;
    return true;
}

GFFReader::Field GFFReader::GetFieldDefinition(uint32_t structType, uint32_t index) const
{
    if (structType >= m_tables.structCount || index >= m_tables.structs[structType].fieldCount) return std::nullopt;
    return m_tables.FieldsOf(structType)[index];
}

// The binary search relies on each struct type's field definitions being sorted by label. With
// duplicate labels, any one of them may be returned.
GFFReader::Field GFFReader::FindField(const StructHandle& handle, uint32_t label) const
{
    if (handle.structType >= m_tables.structCount) return std::nullopt;
    const std::span<const FieldDefinition> fields = m_tables.FieldsOf(handle.structType);
    size_t low = 0, high = fields.size();
    while (low < high) {
        const size_t mid = low + (high - low) / 2;
        if (fields[mid].label == label) return fields[mid];
        if (fields[mid].label < label) low = mid + 1;
        else high = mid;
    }
    return std::nullopt;
}

bool GFFReader::ReadValue(const StructHandle& handle, const FieldDefinition& field, void* out, uint32_t size) const
{
    // Summed in 64 bits: an instance at 0xFFFFFFF0 with a field at 0x20 gives 0x100000010, which
    // is refused instead of wrapping to 0x10.
    const uint64_t at = static_cast<uint64_t>(handle.offset) + field.offset;
    if (!DataRangeInside(at, size)) {
        Outside("Value", at);
        return false;
    }
    if (m_observation) m_observation->reads.emplace_back(at, size);
    std::memcpy(out, DataAt(static_cast<uint32_t>(at)), size);
    return true;
}

GFFReader::ListView GFFReader::ValueList(const StructHandle& handle, const Field& field, uint32_t typeId) const
{
    if (!field) {
        MissingField(1115, true);
        return ListView();
    }
    const uint32_t type = field->type;
    if (!IsList(type)) Warning(1104, "List type requested but stored type is not a list");
    if (IsStruct(type)) Warning(1105, "List of base type requested but found a struct");
    if (IsReference(type)) Warning(1106, "List of base type requested but found a reference");
    uint32_t listOffset;
    // A null list offset is an empty list, not an error.
    if (!ReadValue(handle, *field, &listOffset, 4) || listOffset == kNone) return ListView();
    // Clearing the list flag compares the element type. A struct or reference list never matches a
    // plain id, and reading still goes on with typeId's element size.
    if ((type & ~kFlagList) != typeId) Warning(1111, "Type requested does not match stored type");
    uint32_t count;
    if (!ReadData32(listOffset, count)) {
        Outside("List", listOffset);
        return ListView();
    }
    if (!ElementsInside(listOffset, count, GetFieldTypeInfo(typeId).size)) return ListView();
    return ListView(DataAt(listOffset), count);
}

GFFReader::StructList GFFReader::GetStructList(const StructHandle& handle, const Field& field) const
{
    if (!field) {
        MissingField(45, false);
        return StructList();
    }
    const uint32_t type = field->type;
    if (!IsList(type)) Warning(33, "List type requested but stored type is not a list");
    if (!IsStruct(type)) Warning(34, "List of struct type requested but found base type");
    if (IsReference(type)) Warning(35, "List of struct type requested but found a reference");
    uint32_t listOffset;
    if (!ReadValue(handle, *field, &listOffset, 4) || listOffset == kNone) return StructList();
    uint32_t count, code, fieldCount, fieldOffset, structSize;
    // The element size comes from the struct type in the type word's low 16 bits. An undefined
    // struct type is reported as an outside list.
    if (!ReadData32(listOffset, count) ||
        !GetStructDefinition(TypeId(type), code, fieldCount, fieldOffset, structSize)) {
        Outside("List", listOffset);
        return StructList();
    }
    if (!ElementsInside(listOffset, count, structSize)) return StructList();
    return StructList(this, listOffset, count, TypeId(type), false);
}

GFFReader::StructList GFFReader::GetReferenceList(const StructHandle& handle, const Field& field) const
{
    if (!field) {
        MissingField(65, true);
        return StructList();
    }
    const uint32_t type = field->type;
    if (!IsList(type)) Warning(53, "List type requested but stored type is not a list");
    if (!IsStruct(type)) Warning(54, "List of reference to struct requested but not found");
    if (!IsReference(type)) Warning(55, "List of reference to struct requested but not found");
    uint32_t listOffset;
    if (!ReadValue(handle, *field, &listOffset, 4) || listOffset == kNone) return StructList();
    uint32_t count;
    if (!ReadData32(listOffset, count)) {
        Outside("List", listOffset);
        return StructList();
    }
    // Reference elements are 4-byte data offsets, whatever the target struct's size.
    if (!ElementsInside(listOffset, count, 4)) return StructList();
    return StructList(this, listOffset, count, TypeId(type), true);
}

GFFReader::StructHandle GFFReader::StructList::operator[](uint32_t index) const
{
    // An index past the end, or a default-built list, gives a handle with offset kNone.
    if (!m_reader || index >= m_count) return StructHandle{m_structType, kNone};
    const uint64_t element = static_cast<uint64_t>(m_listOffset) + 4;
    if (m_references) {
        // If the element cannot be read, target stays kNone and the handle is null.
        uint32_t target = kNone;
        m_reader->ReadData32(element + 4ull * index, target);
        return StructHandle{m_structType, target};
    }
    uint32_t code, fieldCount, fieldOffset, structSize = 0;
    m_reader->GetStructDefinition(m_structType, code, fieldCount, fieldOffset, structSize);
    // Plain elements lie back to back after the count: a list at 100 with 12-byte structs puts
    // element 2 at 100 + 4 + 24 = 128.
    return StructHandle{m_structType, static_cast<uint32_t>(element + static_cast<uint64_t>(index) * structSize)};
}
