/*
 * Writes a vertex declaration into a GFF file as a list of structs, one per element, with each of
 * the element's six words stored in the field of its label.
 */
#include "geometry/MeshFormat.h"

#include "gff/GFFWriter.h"

namespace MeshFormat {

uint32_t WriteVertexDeclaration(GFFWriter& writer, uint32_t declType, std::span<const Geometry::VertexElement> elements)
{
    const uint32_t count = static_cast<uint32_t>(elements.size());
    const uint32_t list = writer.CreateStructList(declType, count);
    // With no elements, the freshly created list is returned without touching any struct.
    if (count == 0) return list;
    const GFFWriter::StructListHandle structs = writer.GetStructList(list);
    for (uint32_t i = 0; i < count; ++i) {
        const Geometry::VertexElement& d = elements[i];
        GFFWriter::StructHandle e = structs[i];
        // Fields are looked up by label rather than by position, so any struct type that carries
        // the six declaration labels works.
        e.Set(e.FindField(kLabelDeclStream), d.stream);
        e.Set(e.FindField(kLabelDeclOffset), d.offset);
        e.Set(e.FindField(kLabelDeclType), d.type);
        e.Set(e.FindField(kLabelDeclSemantic), d.semantic);
        e.Set(e.FindField(kLabelDeclSemanticIndex), d.semanticIndex);
        e.Set(e.FindField(kLabelDeclReserved), d.reserved);
    }
    return list;
}

} // namespace MeshFormat
