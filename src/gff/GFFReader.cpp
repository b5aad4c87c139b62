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

uint32_t GFFReader::GetDataSize() const
{
    const uint32_t dataOffset = GetDataOffset();
    return (HasHeader() && dataOffset <= m_size) ? m_size - dataOffset : 0;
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
    if (!HasHeader() || structType >= GetStructCount()) return false;
    const uint64_t at = kHeaderSize + static_cast<uint64_t>(kStructDefSize) * structType;
    if (at > m_size || m_size - at < kStructDefSize) return false;
    const uint8_t* def = m_bytes + at;
    outCode = Load32(def + kStructDefCode);
    outFieldCount = Load32(def + kStructDefFieldCount);
    outFieldOffset = Load32(def + kStructDefFieldOffset);
    outStructSize = Load32(def + kStructDefSizeOffset);
    return true;
}

GFFReader::Field GFFReader::GetFieldDefinition(uint32_t structType, uint32_t index) const
{
    uint32_t code, count, fieldOffset, structSize;
    if (!GetStructDefinition(structType, code, count, fieldOffset, structSize) || index >= count) return std::nullopt;
    const uint64_t at = fieldOffset + static_cast<uint64_t>(kFieldDefSize) * index;
    if (at > m_size || m_size - at < kFieldDefSize) return std::nullopt;
    const uint8_t* def = m_bytes + at;
    return FieldDefinition{Load32(def + kFieldDefLabel), Load32(def + kFieldDefType), Load32(def + kFieldDefOffset)};
}

GFFReader::Field GFFReader::FindField(const StructHandle& handle, uint32_t label) const
{
    uint32_t code, count, fieldOffset, structSize;
    if (!GetStructDefinition(handle.structType, code, count, fieldOffset, structSize)) return std::nullopt;
    // Only the definitions that lie inside the file take part in the search.
    if (fieldOffset > m_size) return std::nullopt;
    const uint32_t inside = (m_size - fieldOffset) / kFieldDefSize;
    if (count > inside) {
        ReportOutside("Field definition table", fieldOffset);
        count = inside;
    }
    uint32_t low = 0, high = count;
    while (low < high) {
        const uint32_t mid = low + (high - low) / 2;
        const uint8_t* def = m_bytes + fieldOffset + static_cast<uint64_t>(kFieldDefSize) * mid;
        const uint32_t l = Load32(def + kFieldDefLabel);
        if (l == label) return FieldDefinition{l, Load32(def + kFieldDefType), Load32(def + kFieldDefOffset)};
        if (l < label) low = mid + 1;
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
