// A MESH-like GFF file for the reader, byte-swap and table tests: a top-level "mesh" with the
// index type (8032), the index (8023) and vertex (8022) byte lists and a reference list of "chnk"
// groups (8021); each group has its stride (8000), vertex count (8001), vertex offset (8006) and
// a list of "decl" elements (8025: stream 8026, offset 8027, type 8028).
#pragma once

#include "GFFTestSupport.h"
#include "gff/GFFWriter.h"

#include <optional>
#include <vector>

namespace GFFTest {

struct MeshLikeElement {
    int32_t stream;
    int32_t offset;
    uint32_t type;
};

struct MeshLikeGroup {
    uint32_t stride = 0;
    uint32_t vertexCount = 0;
    uint32_t vertexOffset = 0;
    std::vector<MeshLikeElement> elements;
};

struct MeshLike {
    uint32_t indexType = 0;
    std::optional<Bytes> indices; // none: the field holds no list
    Bytes vertices;
    std::vector<MeshLikeGroup> groups;
    bool firstGroupTwice = false; // the reference list names the first group once more at its end
};

inline Bytes MeshLikeFile(const MeshLike& m, uint32_t platform)
{
    using GFF::FourCC;
    namespace FT = GFF::FieldType;
    GFFWriter w(FourCC("MESH"), FourCC("V1.0"));
    GFF::StructDefinition decl;
    decl.typeCode = FourCC("decl");
    decl.AddField(8026, FT::INT32);
    decl.AddField(8027, FT::INT32);
    decl.AddField(8028, FT::UINT32);
    const uint32_t di = w.AddStructWithLayout(decl);
    GFF::StructDefinition chnk;
    chnk.typeCode = FourCC("chnk");
    chnk.AddField(8000, FT::UINT32);
    chnk.AddField(8001, FT::UINT32);
    chnk.AddField(8006, FT::UINT32);
    chnk.AddField(8025, GFF::StructListType(di));
    const uint32_t ci = w.AddStructWithLayout(chnk);
    GFF::StructDefinition mesh;
    mesh.typeCode = FourCC("mesh");
    mesh.AddField(8032, FT::UINT32);
    mesh.AddField(8023, GFF::ListOf(FT::UINT8));
    mesh.AddField(8022, GFF::ListOf(FT::UINT8));
    mesh.AddField(8021, GFF::ReferenceListType(ci));
    w.SetTopLevelStruct(mesh);
    GFFWriter::StructHandle top = w.GetTopLevelStruct();
    top.Set(top.FindField(8032), m.indexType);
    if (m.indices)
        top.SetReference(top.FindField(8023), w.CreateList<uint8_t>(static_cast<uint32_t>(m.indices->size()), m.indices->data()));
    top.SetReference(top.FindField(8022), w.CreateList<uint8_t>(static_cast<uint32_t>(m.vertices.size()), m.vertices.data()));
    std::vector<uint32_t> groups;
    for (const MeshLikeGroup& g : m.groups) {
        GFFWriter::StructHandle c = w.GetStruct(w.CreateStruct(ci));
        c.Set(c.FindField(8000), g.stride);
        c.Set(c.FindField(8001), g.vertexCount);
        c.Set(c.FindField(8006), g.vertexOffset);
        const uint32_t list = w.CreateStructList(di, static_cast<uint32_t>(g.elements.size()));
        c.SetReference(c.FindField(8025), list);
        for (uint32_t i = 0; i < g.elements.size(); ++i) {
            GFFWriter::StructHandle d = w.GetStructList(list)[i];
            d.Set(d.FindField(8026), g.elements[i].stream);
            d.Set(d.FindField(8027), g.elements[i].offset);
            d.Set(d.FindField(8028), g.elements[i].type);
        }
        groups.push_back(c.GetOffset());
    }
    if (m.firstGroupTwice && !groups.empty()) groups.push_back(groups.front());
    top.SetReference(top.FindField(8021), w.CreateReferenceList(ci, static_cast<uint32_t>(groups.size()), groups.data()));
    return Generate(w, platform);
}

} // namespace GFFTest
