#include "gff/GFFReader.h"

#include "gff/GFFInternal.h"
#include "base/VxLog.h"

#include <cstring>

using namespace GFF;
using GFFInternal::kReaderSource;

namespace GFFInternal {

void ReportUnsupportedType(uint32_t typeId)
{
    Warn(kReaderSource, kLineUnsupportedType, "Unsupported type %u", typeId);
}

} // namespace GFFInternal

void GFFReaderMissingField(int line, bool list)
{
    Log(kReaderSource, line, LOG_GFF,
        list ? "Reading missing field from GFF. Returning empty list" : "Reading missing field from GFF. Returning default value");
}

bool GFFReaderCheckValueType(uint32_t storedType, uint32_t typeId)
{
    bool ok = true;
    if (IsList(storedType)) {
        Warn(kReaderSource, 1074, "Data requested but stored type is a list");
        ok = false;
    }
    if (IsStruct(storedType)) {
        Warn(kReaderSource, 1075, "Data requested but stored type is a struct");
        ok = false;
    }
    if (IsReference(storedType)) {
        Warn(kReaderSource, 1076, "Data requested but stored type is a reference");
        ok = false;
    }
    if (storedType != typeId) {
        Warn(kReaderSource, 1078, "Type requested does not match stored type");
        ok = false;
    }
    return ok;
}

static void ReportOutside(const char* what, uint64_t offset)
{
    Warn(kReaderSource, GFFInternal::kLineReaderOutside, "Outside the file: %s at offset %llu", what,
         static_cast<unsigned long long>(offset));
}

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

GFFReader::GFFReader(const GFF::Tables& tables, PlatformNotice notice)
    : m_bytes(tables.bytes), m_size(tables.size), m_tables(tables)
{
    NoticePlatform(notice);
}

void GFFReader::NoticePlatform(PlatformNotice notice) const
{
    if (notice == kQuiet) return;
    const uint32_t platform = GetPlatform();
    if (platform == kPlatformX360) Warn(kReaderSource, 971, "An Xbox 360 format GFF is being read on a PC. This game will crash.");
    else if (platform == kPlatformPS3) Warn(kReaderSource, 972, "A PS3 format GFF is being read on a PC. This game will crash.");
}

uint32_t GFFReader::GetHeaderWord(uint32_t byteOffset) const
{
    if (byteOffset > m_size || m_size - byteOffset < 4 || m_size < kHeaderSize) return 0;
    return Load32(m_bytes + byteOffset);
}

bool GFFReader::DataRangeInside(uint64_t dataOffset, uint64_t size) const
{
    const uint64_t dataSize = GetDataSize();
    return dataOffset <= dataSize && size <= dataSize - dataOffset;
}

bool GFFReader::ReadData32(uint64_t dataOffset, uint32_t& outValue) const
{
    if (!DataRangeInside(dataOffset, 4)) return false;
    outValue = Load32(DataAt(static_cast<uint32_t>(dataOffset)));
    return true;
}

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
    const uint64_t at = static_cast<uint64_t>(handle.offset) + field.offset;
    if (!DataRangeInside(at, size)) {
        ReportOutside("Value", at);
        return false;
    }
    std::memcpy(out, DataAt(static_cast<uint32_t>(at)), size);
    return true;
}

GFFReader::ListView GFFReader::ValueList(const StructHandle& handle, const Field& field, uint32_t typeId) const
{
    if (!field) {
        GFFReaderMissingField(1115, true);
        return ListView();
    }
    const uint32_t type = field->type;
    if (!IsList(type)) Warn(kReaderSource, 1104, "List type requested but stored type is not a list");
    if (IsStruct(type)) Warn(kReaderSource, 1105, "List of base type requested but found a struct");
    if (IsReference(type)) Warn(kReaderSource, 1106, "List of base type requested but found a reference");
    uint32_t listOffset;
    if (!ReadValue(handle, *field, &listOffset, 4) || listOffset == kNone) return ListView();
    if ((type & ~kFlagList) != typeId) Warn(kReaderSource, 1111, "Type requested does not match stored type");
    uint32_t count;
    if (!ReadData32(listOffset, count)) {
        ReportOutside("List", listOffset);
        return ListView();
    }
    const uint32_t elementSize = GetFieldTypeInfo(typeId).size;
    const uint64_t room = GetDataSize() - (static_cast<uint64_t>(listOffset) + 4);
    if (count > room / elementSize) {
        ReportOutside("List elements", listOffset);
        return ListView();
    }
    return ListView(DataAt(listOffset), count);
}

GFFReader::StructList GFFReader::GetStructList(const StructHandle& handle, const Field& field) const
{
    if (!field) {
        GFFReaderMissingField(45, false);
        return StructList();
    }
    const uint32_t type = field->type;
    if (!IsList(type)) Warn(kReaderSource, 33, "List type requested but stored type is not a list");
    if (!IsStruct(type)) Warn(kReaderSource, 34, "List of struct type requested but found base type");
    if (IsReference(type)) Warn(kReaderSource, 35, "List of struct type requested but found a reference");
    uint32_t listOffset;
    if (!ReadValue(handle, *field, &listOffset, 4) || listOffset == kNone) return StructList();
    uint32_t count, code, fieldCount, fieldOffset, structSize;
    if (!ReadData32(listOffset, count) ||
        !GetStructDefinition(TypeId(type), code, fieldCount, fieldOffset, structSize)) {
        ReportOutside("List", listOffset);
        return StructList();
    }
    const uint64_t room = GetDataSize() - (static_cast<uint64_t>(listOffset) + 4);
    if (structSize == 0 || count > room / structSize) {
        ReportOutside("List elements", listOffset);
        return StructList();
    }
    return StructList(this, listOffset, count, TypeId(type), false);
}

GFFReader::StructList GFFReader::GetReferenceList(const StructHandle& handle, const Field& field) const
{
    if (!field) {
        GFFReaderMissingField(65, true);
        return StructList();
    }
    const uint32_t type = field->type;
    if (!IsList(type)) Warn(kReaderSource, 53, "List type requested but stored type is not a list");
    if (!IsStruct(type)) Warn(kReaderSource, 54, "List of reference to struct requested but not found");
    if (!IsReference(type)) Warn(kReaderSource, 55, "List of reference to struct requested but not found");
    uint32_t listOffset;
    if (!ReadValue(handle, *field, &listOffset, 4) || listOffset == kNone) return StructList();
    uint32_t count;
    if (!ReadData32(listOffset, count)) {
        ReportOutside("List", listOffset);
        return StructList();
    }
    const uint64_t room = GetDataSize() - (static_cast<uint64_t>(listOffset) + 4);
    if (count > room / 4) {
        ReportOutside("List elements", listOffset);
        return StructList();
    }
    return StructList(this, listOffset, count, TypeId(type), true);
}

GFFReader::StructHandle GFFReader::StructList::operator[](uint32_t index) const
{
    if (!m_reader || index >= m_count) return StructHandle{m_structType, kNone};
    const uint64_t element = static_cast<uint64_t>(m_listOffset) + 4;
    if (m_references) {
        uint32_t target = kNone;
        m_reader->ReadData32(element + 4ull * index, target);
        return StructHandle{m_structType, target};
    }
    uint32_t code, fieldCount, fieldOffset, structSize = 0;
    m_reader->GetStructDefinition(m_structType, code, fieldCount, fieldOffset, structSize);
    return StructHandle{m_structType, static_cast<uint32_t>(element + static_cast<uint64_t>(index) * structSize)};
}
