// A GFF file's struct types as a table of data: one row per field (label, shape, type), one
// entry per struct type (code, fields), defined on a writer in table order by DefineSchema.
// A reader can hold such a table against the format description line by line.
//
//   constexpr GFF::FieldSpec kNode[] = {GFF::Field(4000, GFF::FieldType::String),
//                                       GFF::ListField(4004, GFF::FieldType::FLOAT32)};
//   constexpr GFF::FieldSpec kAnim[] = {GFF::Field(4006, GFF::FieldType::String),
//                                       GFF::StructListField(4005, GFF::FourCC("node"))};
//   constexpr GFF::TypeSpec kSchema[] = {{GFF::FourCC("node"), kNode}, {GFF::FourCC("anim"), kAnim}};
//   GFF::DefinedTypes types;
//   GFF::DefineSchema(writer, kSchema, types); // "node" is type 1, "anim" the top-level type 0
//   writer.CreateStruct(types.TypeIndex(GFF::FourCC("node")));
//
// What is not checked: that a struct code a field names is defined before it (an undefined one
// gives type index 0xFFFF in the field's type word), or that explicit offsets fit the size.
#pragma once

#include "gff/GFFFormat.h"
#include "base/VxContainers.h"

#include <cstdint>
#include <span>

class GFFWriter;

namespace GFF {

// One field of a struct type in a schema table.
struct FieldSpec {
    enum class Shape : uint8_t {
        Value,                // one value of `type` (a field type id)
        ValueList,            // a list of values of `type`
        Struct,               // an embedded struct of the type last defined with code `structCode`
        StructList,           // a list of structs of the type last defined with code `structCode`
        GenericReferenceList, // a list of references to structs of any type
        GenericReference,     // a reference to a struct of any type
    };
    uint32_t label;
    Shape shape;
    uint32_t type;       // field type id for Value and ValueList; unused otherwise
    uint32_t structCode; // four-character code for Struct and StructList; 0 otherwise
    uint32_t offset;     // byte offset in an instance, for a type with an explicit layout
};

// The rows of a table, one constructor per shape; `offset` matters only in a type whose
// TypeSpec gives its size (an explicit layout).
constexpr FieldSpec Field(uint32_t label, uint32_t type, uint32_t offset = 0)
{
    return {label, FieldSpec::Shape::Value, type, 0, offset};
}
constexpr FieldSpec ListField(uint32_t label, uint32_t type, uint32_t offset = 0)
{
    return {label, FieldSpec::Shape::ValueList, type, 0, offset};
}
constexpr FieldSpec EmbeddedField(uint32_t label, uint32_t structCode, uint32_t offset = 0)
{
    return {label, FieldSpec::Shape::Struct, 0, structCode, offset};
}
constexpr FieldSpec StructListField(uint32_t label, uint32_t structCode, uint32_t offset = 0)
{
    return {label, FieldSpec::Shape::StructList, 0, structCode, offset};
}
constexpr FieldSpec GenericReferenceListField(uint32_t label, uint32_t offset = 0)
{
    return {label, FieldSpec::Shape::GenericReferenceList, 0, 0, offset};
}
constexpr FieldSpec GenericReferenceField(uint32_t label, uint32_t offset = 0)
{
    return {label, FieldSpec::Shape::GenericReference, 0, 0, offset};
}

// A named field: its label, with the C++ type of its value as the type parameter. A table's
// row made from it (Row) and every write through it name the same label and type, so a writer
// cannot put a value of the wrong type under the label, nor the label drift from its row.
template <typename T>
struct FieldId {
    uint32_t label;
};

// Value types of named fields beside the numbers (uint8_t, int8_t, uint16_t, int16_t, uint32_t,
// int32_t, uint64_t, int64_t, float, double) and the 16-byte types of GFFFormat.h.
struct Text {};                  // String
template <typename T>
struct ValueList {};             // a list of values of T
struct GenericReference {};      // a reference to a struct of any type
struct GenericReferenceList {};  // a list of references to structs of any type

template <typename T> inline constexpr uint32_t kTypeIdOf = kNone; // no such value type
template <> inline constexpr uint32_t kTypeIdOf<uint8_t> = FieldType::UINT8;
template <> inline constexpr uint32_t kTypeIdOf<int8_t> = FieldType::INT8;
template <> inline constexpr uint32_t kTypeIdOf<uint16_t> = FieldType::UINT16;
template <> inline constexpr uint32_t kTypeIdOf<int16_t> = FieldType::INT16;
template <> inline constexpr uint32_t kTypeIdOf<uint32_t> = FieldType::UINT32;
template <> inline constexpr uint32_t kTypeIdOf<int32_t> = FieldType::INT32;
template <> inline constexpr uint32_t kTypeIdOf<uint64_t> = FieldType::UINT64;
template <> inline constexpr uint32_t kTypeIdOf<int64_t> = FieldType::INT64;
template <> inline constexpr uint32_t kTypeIdOf<float> = FieldType::FLOAT32;
template <> inline constexpr uint32_t kTypeIdOf<double> = FieldType::FLOAT64;
template <> inline constexpr uint32_t kTypeIdOf<Vector3f> = FieldType::Vector3f;
template <> inline constexpr uint32_t kTypeIdOf<Vector4f> = FieldType::Vector4f;
template <> inline constexpr uint32_t kTypeIdOf<Quaternionf> = FieldType::Quaternionf;
template <> inline constexpr uint32_t kTypeIdOf<Text> = FieldType::String;
template <> inline constexpr uint32_t kTypeIdOf<Color4f> = FieldType::Color4f;
template <> inline constexpr uint32_t kTypeIdOf<Matrix4x4f> = FieldType::Matrix4x4f;

// The table row of a named field (with an offset for a type of explicit layout).
template <typename T>
constexpr FieldSpec Row(FieldId<T> field, uint32_t offset = 0)
{
    static_assert(kTypeIdOf<T> != kNone, "not a value type of a field");
    return Field(field.label, kTypeIdOf<T>, offset);
}
template <typename T>
constexpr FieldSpec Row(FieldId<ValueList<T>> field, uint32_t offset = 0)
{
    static_assert(kTypeIdOf<T> != kNone, "not a value type of a list");
    return ListField(field.label, kTypeIdOf<T>, offset);
}
constexpr FieldSpec Row(FieldId<GenericReference> field, uint32_t offset = 0)
{
    return GenericReferenceField(field.label, offset);
}
constexpr FieldSpec Row(FieldId<GenericReferenceList> field, uint32_t offset = 0)
{
    return GenericReferenceListField(field.label, offset);
}

// True when no two rows of a table share a label (a table checks itself with a static_assert).
constexpr bool HasUniqueLabels(std::span<const FieldSpec> fields)
{
    for (size_t i = 0; i < fields.size(); ++i)
        for (size_t j = i + 1; j < fields.size(); ++j)
            if (fields[i].label == fields[j].label) return false;
    return true;
}

// One struct type of a schema table. structSize 0: the writer lays the fields out (and sizes
// the type); otherwise the fields sit at their own offsets in instances of that many bytes.
// The top-level type (the table's last) is always laid out by the writer.
struct TypeSpec {
    uint32_t code;                     // four-character code, GFF::FourCC("mshh")
    std::span<const FieldSpec> fields; // in order of definition
    uint32_t structSize = 0;
};

// The struct types a DefineSchema put on a writer: (code, index) in order of definition.
class DefinedTypes {
public:
    // The index of the type last defined with `code` (a later type of the same code replaces
    // an earlier one); kNone when there is none.
    uint32_t TypeIndex(uint32_t code) const
    {
        for (uint32_t i = m_types.Size(); i > 0; --i)
            if (m_types[i - 1].code == code) return m_types[i - 1].index;
        return kNone;
    }
    void Clear() { m_types.Clear(); }
    void Add(uint32_t code, uint32_t index) { m_types.Add({code, index}); }

private:
    struct DefinedType {
        uint32_t code;
        uint32_t index;
    };
    VxDynArray<DefinedType> m_types;
};

// Defines every type of `schema` on `writer` in table order, the last one as the top-level
// struct type (which also creates the top-level struct, index 0), and records each (code,
// index) in outTypes, which is cleared first.
void DefineSchema(GFFWriter& writer, std::span<const TypeSpec> schema, DefinedTypes& outTypes);

} // namespace GFF
