/*
 * Turns a schema table into struct definitions on a GFFWriter, one type per row in table order.
 * Each field's type word is resolved against the types defined so far, so a struct field names the
 * latest earlier type of its code, and the last row becomes the top-level struct at index 0.
 */
#include "gff/GFFSchema.h"

#include "gff/GFFWriter.h"

namespace GFF {

namespace {

uint32_t TypeWord(const DefinedTypes& types, const FieldSpec& f)
{
    switch (f.shape) {
    case FieldSpec::Shape::Value: return f.type;
    case FieldSpec::Shape::ValueList: return ListOf(f.type);
    case FieldSpec::Shape::Struct: return StructType(types.TypeIndex(f.structCode));
    case FieldSpec::Shape::StructList: return StructListType(types.TypeIndex(f.structCode));
    case FieldSpec::Shape::GenericReferenceList: return kGenericReferenceList;
    case FieldSpec::Shape::GenericReference: return kGenericReference;
    }
    return f.type;
}

} // namespace

void DefineSchema(GFFWriter& writer, std::span<const TypeSpec> schema, DefinedTypes& outTypes)
{
    outTypes.Clear();
    for (size_t i = 0; i < schema.size(); ++i) {
        const TypeSpec& type = schema[i];
        StructDefinition def;
        def.typeCode = type.code;
        // The last row never counts as explicit, so its offsets and size are ignored and the
        // writer lays it out.
        const bool explicitLayout = type.structSize != 0 && i + 1 < schema.size();
        for (const FieldSpec& f : type.fields) {
            if (explicitLayout) def.AddField(f.label, TypeWord(outTypes, f), f.offset);
            else def.AddField(f.label, TypeWord(outTypes, f));
        }
        if (i + 1 == schema.size()) {
            writer.SetTopLevelStruct(def);
            outTypes.Add(type.code, 0u);
        } else if (explicitLayout) {
            def.structSize = type.structSize;
            outTypes.Add(type.code, writer.AddStruct(def));
        } else {
            outTypes.Add(type.code, writer.AddStructWithLayout(def));
        }
    }
}

} // namespace GFF
