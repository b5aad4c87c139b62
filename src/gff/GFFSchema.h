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
