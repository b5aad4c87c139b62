// GFFReader: typed, read-only access to a complete GFF V4.0 file in memory. It neither copies
// nor owns the bytes and reads numbers in the machine's order (little-endian files, or files
// whose tables were converted already).
//
// Its struct and field definitions come from the file's checked tables (GFFTables.h): a file
// whose tables fail the check reads as empty, after one warning that names the fault. Whatever
// the data block holds, the reader never reads outside it: a value or list that does not lie
// inside gives a warning (source "GFFReader") and the default value or an empty result.
//
//   GFFReader reader(bytes, size);
//   GFFReader::StructHandle top = reader.GetTopLevelStruct();
//   uint32_t indexType = reader.Get<uint32_t>(top, reader.FindField(top, 8032), 0);
//   GFFReader::ListView buffer = reader.GetList<uint8_t>(top, reader.FindField(top, 8023));
//   GFFReader::StructList groups = reader.GetReferenceList(top, reader.FindField(top, 8021));
//   for (uint32_t i = 0; i < groups.GetCount(); ++i) { GFFReader::StructHandle g = groups[i]; ... }
#pragma once

#include "gff/GFFFormat.h"
#include "gff/GFFTables.h"

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

class GFFReader {
public:
    using FieldDefinition = GFF::FieldDefinition;
    using Field = std::optional<GFF::FieldDefinition>;

    struct StructHandle {
        uint32_t structType = 0;
        uint32_t offset = 0; // data-block offset
    };

    // A list of values: the count, then the elements; empty for no list. The elements lie
    // inside the file (checked when the view was made).
    class ListView {
    public:
        ListView() = default;
        ListView(const uint8_t* countAt, uint32_t count) : m_countAt(countAt), m_count(count) {}
        bool IsEmpty() const { return m_count == 0; }
        uint32_t GetCount() const { return m_count; }
        const uint8_t* GetCountAddress() const { return m_countAt; } // nullptr for no list
        const uint8_t* GetElements() const { return m_countAt ? m_countAt + 4 : nullptr; }

    private:
        const uint8_t* m_countAt = nullptr;
        uint32_t m_count = 0;
    };

    // A list of structs (stored in place) or of typed references to structs.
    class StructList {
    public:
        StructList() = default;
        StructList(const GFFReader* reader, uint32_t listOffset, uint32_t count, uint32_t structType, bool references)
            : m_reader(reader), m_listOffset(listOffset), m_count(count), m_structType(structType),
              m_references(references) {}
        uint32_t GetCount() const { return m_count; }
        // Element i (i below the count): the struct in place, or the struct the i-th reference names.
        StructHandle operator[](uint32_t index) const;

    private:
        const GFFReader* m_reader = nullptr;
        uint32_t m_listOffset = GFF::kNone;
        uint32_t m_count = 0;
        uint32_t m_structType = 0;
        bool m_references = false;
    };

    // Logs the platform warning for "X360" and "PS3 " files, as the engine's reading on a PC
    // does; the converter's own tools that read console files on purpose pass kQuiet. Magic
    // and version are not examined; a file shorter than its header reads as empty.
    enum PlatformNotice { kReportConsolePlatform, kQuiet };
    GFFReader(const uint8_t* bytes, uint32_t size, PlatformNotice notice = kReportConsolePlatform);
    // Over tables checked already (their bytes, in little-endian order now).
    explicit GFFReader(const GFF::Tables& tables, PlatformNotice notice = kReportConsolePlatform);

    // While an observation is set, the reader logs nothing: it notes that it would have warned or
    // logged, and every data-block range it reads a value, count or list element from.
    struct Observation {
        bool noticed = false;
        std::vector<std::pair<uint64_t, uint64_t>> reads; // (data offset, bytes)
    };
    void Observe(Observation* observation) { m_observation = observation; }

    const uint8_t* GetBytes() const { return m_bytes; }
    uint32_t GetSize() const { return m_size; }
    bool HasHeader() const { return m_size >= GFF::kHeaderSize; }
    uint32_t GetHeaderWord(uint32_t byteOffset) const; // 0 when outside the file
    uint32_t GetPlatform() const { return GetHeaderWord(GFF::kHeaderPlatform); }
    // Of the checked tables: 0 for a file whose tables failed the check.
    uint32_t GetStructCount() const { return m_tables.structCount; }
    uint32_t GetDataOffset() const { return m_tables.dataOffset; }
    uint32_t GetDataSize() const { return m_tables.dataSize; }

    // Struct definition words; false for a struct type the tables do not define.
    bool GetStructDefinition(uint32_t structType, uint32_t& outCode, uint32_t& outFieldCount,
                             uint32_t& outFieldOffset, uint32_t& outStructSize) const;
    // Field definition i of a struct type; none when it has no such field.
    Field GetFieldDefinition(uint32_t structType, uint32_t index) const;

    StructHandle GetTopLevelStruct() const { return StructHandle{0, 0}; }
    // Binary search by label over the struct type's field definitions; none when missing.
    Field FindField(const StructHandle& handle, uint32_t label) const;

    // A value field (uint32_t, int32_t; the other value types too). No field: log type 22 and
    // the default. Flag or type mismatches warn and the value is read all the same.
    template <typename T>
    T Get(const StructHandle& handle, const Field& field, T defaultValue) const;

    // A list of values (uint8_t; the other value types too). No field or no list: empty view.
    template <typename T>
    ListView GetList(const StructHandle& handle, const Field& field) const;

    StructList GetStructList(const StructHandle& handle, const Field& field) const;
    StructList GetReferenceList(const StructHandle& handle, const Field& field) const;

    // 32-bit word at a data-block offset; false when it does not lie inside the data block.
    bool ReadData32(uint64_t dataOffset, uint32_t& outValue) const;
    // True when `size` bytes from the data-block offset lie inside the data block.
    bool DataRangeInside(uint64_t dataOffset, uint64_t size) const;
    const uint8_t* DataAt(uint32_t dataOffset) const { return m_bytes + GetDataOffset() + dataOffset; }

private:
    bool ReadValue(const StructHandle& handle, const FieldDefinition& field, void* out, uint32_t size) const;
    ListView ValueList(const StructHandle& handle, const Field& field, uint32_t typeId) const;
    template <typename T>
    static constexpr uint32_t TypeIdOf();
    void NoticePlatform(PlatformNotice notice) const;
    // Reports, or notes them under an observation.
    void MissingField(int line, bool list) const;
    void CheckValueType(uint32_t storedType, uint32_t typeId) const;
    void Warning(int line, const char* text) const;
    void Outside(const char* what, uint64_t offset) const;
    // True when `count` elements of `elementSize` bytes (0: never) follow the count at
    // `listOffset` (inside the data block) within the data block; otherwise reports them outside.
    bool ElementsInside(uint32_t listOffset, uint32_t count, uint32_t elementSize) const;

    const uint8_t* m_bytes;
    uint32_t m_size;
    GFF::Tables m_tables; // empty when the check failed
    Observation* m_observation = nullptr;
};

template <typename T>
constexpr uint32_t GFFReader::TypeIdOf()
{
    using namespace GFF::FieldType;
    if constexpr (std::is_same_v<T, uint8_t>) return UINT8;
    else if constexpr (std::is_same_v<T, int8_t>) return INT8;
    else if constexpr (std::is_same_v<T, uint16_t>) return UINT16;
    else if constexpr (std::is_same_v<T, int16_t>) return INT16;
    else if constexpr (std::is_same_v<T, uint32_t>) return UINT32;
    else if constexpr (std::is_same_v<T, int32_t>) return INT32;
    else if constexpr (std::is_same_v<T, uint64_t>) return UINT64;
    else if constexpr (std::is_same_v<T, int64_t>) return INT64;
    else if constexpr (std::is_same_v<T, float>) return FLOAT32;
    else if constexpr (std::is_same_v<T, double>) return FLOAT64;
    else if constexpr (std::is_same_v<T, GFF::Vector3f>) return Vector3f;
    else if constexpr (std::is_same_v<T, GFF::Vector4f>) return Vector4f;
    else if constexpr (std::is_same_v<T, GFF::Quaternionf>) return Quaternionf;
    else if constexpr (std::is_same_v<T, GFF::Color4f>) return Color4f;
    else {
        static_assert(std::is_same_v<T, GFF::Matrix4x4f>, "not a GFF value type");
        return Matrix4x4f;
    }
}

template <typename T>
T GFFReader::Get(const StructHandle& handle, const Field& field, T defaultValue) const
{
    if (!field) {
        MissingField(1082, false);
        return defaultValue;
    }
    CheckValueType(field->type, TypeIdOf<T>());
    T value;
    if (!ReadValue(handle, *field, &value, sizeof(T))) return defaultValue;
    return value;
}

template <typename T>
GFFReader::ListView GFFReader::GetList(const StructHandle& handle, const Field& field) const
{
    return ValueList(handle, field, TypeIdOf<T>());
}
