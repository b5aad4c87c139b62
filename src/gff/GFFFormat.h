// The facts of the GFF V4.0 container in one place: header and table sizes, four-character
// codes, the bits of a field type word, and the one table of field type ids that the writer,
// the reader, the byte-order conversion and gffdump all use.
//
// File layout: header (28 bytes) | struct definitions (16 bytes each) | field definitions
// (12 bytes each, struct type 0's first, each struct type's sorted by label) | 0xFF padding up
// to the data offset | data block. Offsets stored in the data block are relative to its start;
// 0xFFFFFFFF means "none" (no list, empty string, null reference).
#pragma once

#include <cstdint>
#include <cstring>

namespace GFF {

// A four-character code as the program handles it: the value whose little-endian bytes spell
// the characters ("GFF " is 0x20464647). In the file the first character is always the first
// byte, on every platform.
constexpr uint32_t FourCC(const char (&text)[5])
{
    return static_cast<uint32_t>(static_cast<uint8_t>(text[0])) |
           static_cast<uint32_t>(static_cast<uint8_t>(text[1])) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(text[2])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(text[3])) << 24;
}

constexpr uint32_t kMagic = FourCC("GFF ");
constexpr uint32_t kVersion = FourCC("V4.0");
constexpr uint32_t kPlatformPC = FourCC("PC  ");
constexpr uint32_t kPlatformPS3 = FourCC("PS3 ");
constexpr uint32_t kPlatformX360 = FourCC("X360");

constexpr uint32_t kNone = 0xFFFFFFFFu; // offset of no list, no string, a null reference

// Header: seven 32-bit words at file offset 0.
constexpr uint32_t kHeaderSize = 28;
constexpr uint32_t kHeaderMagic = 0;       // "GFF "
constexpr uint32_t kHeaderVersion = 4;     // "V4.0"
constexpr uint32_t kHeaderPlatform = 8;    // "PC  ", "PS3 " or "X360"
constexpr uint32_t kHeaderFileType = 12;   // producer's code, e.g. "EVT "
constexpr uint32_t kHeaderFileVersion = 16; // producer's code, e.g. "V1.0"
constexpr uint32_t kHeaderStructCount = 20; // number, byte-swapped
constexpr uint32_t kHeaderDataOffset = 24;  // number, byte-swapped

// Struct definition: 16 bytes each from offset 28.
constexpr uint32_t kStructDefSize = 16;
constexpr uint32_t kStructDefCode = 0;        // four-character code, never swapped
constexpr uint32_t kStructDefFieldCount = 4;  // number
constexpr uint32_t kStructDefFieldOffset = 8; // absolute file offset of the first field definition
constexpr uint32_t kStructDefSizeOffset = 12; // size of one instance, at least 1

// Field definition: 12 bytes.
constexpr uint32_t kFieldDefSize = 12;
constexpr uint32_t kFieldDefLabel = 0;
constexpr uint32_t kFieldDefType = 4;
constexpr uint32_t kFieldDefOffset = 8;

// Field type word: bits 0-15 type id (or struct type index with the struct flag), 29-31 flags.
constexpr uint32_t kFlagReference = 0x20000000u;
constexpr uint32_t kFlagStruct = 0x40000000u;
constexpr uint32_t kFlagList = 0x80000000u;
constexpr uint32_t kTypeIdMask = 0x0000FFFFu;
constexpr uint32_t kGenericId = 0xFFFFu; // with the reference flag and no struct flag
constexpr uint32_t kGenericReference = kFlagReference | kGenericId;        // 0x2000FFFF
constexpr uint32_t kGenericReferenceList = kFlagList | kGenericReference; // 0xA000FFFF

// Field type ids.
namespace FieldType {
constexpr uint32_t UINT8 = 0;
constexpr uint32_t INT8 = 1;
constexpr uint32_t UINT16 = 2;
constexpr uint32_t INT16 = 3;
constexpr uint32_t UINT32 = 4;
constexpr uint32_t INT32 = 5;
constexpr uint32_t UINT64 = 6;
constexpr uint32_t INT64 = 7;
constexpr uint32_t FLOAT32 = 8;
constexpr uint32_t FLOAT64 = 9;
constexpr uint32_t Vector3f = 10;
constexpr uint32_t Vector4f = 12;
constexpr uint32_t Quaternionf = 13;
constexpr uint32_t String = 14;
constexpr uint32_t Color4f = 15;
constexpr uint32_t Matrix4x4f = 16;
constexpr uint32_t IdString = 17;
constexpr uint32_t kCount = 18; // ids 0..17; 11 is not supported
} // namespace FieldType

// Type words built from ids and struct type indices.
constexpr uint32_t StructType(uint32_t structIndex) { return kFlagStruct | (structIndex & kTypeIdMask); }
constexpr uint32_t ListOf(uint32_t elementType) { return kFlagList | elementType; }
constexpr uint32_t StructListType(uint32_t structIndex) { return kFlagList | StructType(structIndex); }
constexpr uint32_t ReferenceTo(uint32_t targetType) { return kFlagReference | targetType; }
constexpr uint32_t ReferenceListType(uint32_t structIndex) { return kFlagList | kFlagReference | StructType(structIndex); }

constexpr bool IsList(uint32_t type) { return (type & kFlagList) != 0; }
constexpr bool IsStruct(uint32_t type) { return (type & kFlagStruct) != 0; }
constexpr bool IsReference(uint32_t type) { return (type & kFlagReference) != 0; }
constexpr bool IsGenericReference(uint32_t type)
{
    return IsReference(type) && !IsStruct(type) && (type & kTypeIdMask) == kGenericId;
}
// An embedded struct: struct flag without list or reference flag.
constexpr bool IsEmbeddedStruct(uint32_t type) { return (type & (kFlagStruct | kFlagList | kFlagReference)) == kFlagStruct; }
constexpr uint32_t TypeId(uint32_t type) { return type & kTypeIdMask; }

// How a value is byte-swapped: `unitCount` units of `unitSize` bytes from its start.
// unitSize 0: single bytes, nothing to swap. Vector3f swaps 3 of its 4 words: the fourth is
// padding and keeps its bytes on every platform.
struct FieldTypeInfo {
    uint32_t size;      // bytes of one value
    uint32_t alignment; // bytes
    uint32_t unitSize;  // 0, 2, 4 or 8
    uint32_t unitCount; // units swapped from the value's start
    const char* name;   // nullptr for an id that is not supported
};

// Indexed by field type id. Id 11 and ids above 17 are not supported: 4 bytes, alignment 4,
// swapped as one 32-bit unit; users of the table report "Unsupported type" for them.
inline constexpr FieldTypeInfo kFieldTypes[FieldType::kCount] = {
    {1, 1, 0, 0, "UINT8"},        // 0
    {1, 1, 0, 0, "INT8"},         // 1
    {2, 2, 2, 1, "UINT16"},       // 2
    {2, 2, 2, 1, "INT16"},        // 3
    {4, 4, 4, 1, "UINT32"},       // 4
    {4, 4, 4, 1, "INT32"},        // 5
    {8, 8, 8, 1, "UINT64"},       // 6
    {8, 8, 8, 1, "INT64"},        // 7
    {4, 4, 4, 1, "FLOAT32"},      // 8
    {8, 8, 8, 1, "FLOAT64"},      // 9
    {16, 16, 4, 3, "Vector3f"},   // 10: x, y, z; the fourth word is never swapped
    {4, 4, 4, 1, nullptr},        // 11: not supported
    {16, 16, 4, 4, "Vector4f"},   // 12
    {16, 16, 4, 4, "Quaternionf"}, // 13
    {4, 4, 4, 1, "String"},       // 14: a data-block offset to the count
    {16, 16, 4, 4, "Color4f"},    // 15
    {64, 16, 4, 16, "Matrix4x4f"}, // 16
    {8, 4, 4, 2, "IdString"},     // 17: identifier, then a String offset
};
inline constexpr FieldTypeInfo kUnsupportedType = {4, 4, 4, 1, nullptr};

constexpr bool IsSupportedTypeId(uint32_t id) { return id < FieldType::kCount && id != 11; }
// The table row of a value type id; kUnsupportedType (name nullptr) for 11 and above 17.
constexpr const FieldTypeInfo& GetFieldTypeInfo(uint32_t id)
{
    return IsSupportedTypeId(id) ? kFieldTypes[id] : kUnsupportedType;
}

// Loads and stores through memcpy: file data carries no alignment promise.
inline uint32_t Load32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
inline void Store32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

inline void Swap16At(uint8_t* p)
{
    const uint8_t a = p[0];
    p[0] = p[1];
    p[1] = a;
}
inline void Swap32At(uint8_t* p) { Store32(p, __builtin_bswap32(Load32(p))); }
inline void Swap64At(uint8_t* p)
{
    uint64_t v;
    std::memcpy(&v, p, 8);
    v = __builtin_bswap64(v);
    std::memcpy(p, &v, 8);
}
// Reverses `count` units of `unitSize` bytes (0, 2, 4 or 8) starting at p.
inline void SwapUnits(uint8_t* p, uint32_t unitSize, uint32_t count)
{
    switch (unitSize) {
    case 2:
        for (uint32_t i = 0; i < count; ++i) Swap16At(p + 2 * i);
        break;
    case 4:
        for (uint32_t i = 0; i < count; ++i) Swap32At(p + 4 * i);
        break;
    case 8:
        for (uint32_t i = 0; i < count; ++i) Swap64At(p + 8 * i);
        break;
    default:
        break;
    }
}

// Rounds up to a multiple of `alignment` (any value >= 1), in 64 bits so it cannot wrap.
constexpr uint64_t RoundUp(uint64_t value, uint64_t alignment)
{
    return alignment <= 1 ? value : (value + alignment - 1) / alignment * alignment;
}

// The 16-byte value types of the format, as the writer and reader take them.
struct Vector3f {
    float x, y, z, w; // w is padding; it keeps its bytes in a big-endian file
};
struct Vector4f {
    float x, y, z, w;
};
struct Quaternionf {
    float x, y, z, w;
};
struct Color4f {
    float r, g, b, a;
};
struct Matrix4x4f {
    float m[16];
};

// A field of a struct type: label, type word and byte offset within an instance.
struct FieldDefinition {
    uint32_t label = 0;
    uint32_t type = 0;
    uint32_t offset = 0;
    bool operator==(const FieldDefinition&) const = default;
};

} // namespace GFF
