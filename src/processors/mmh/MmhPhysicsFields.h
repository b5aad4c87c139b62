// Small writers shared by the collision, joint and cloth handlers: one field of a struct by its
// label, the kind struct of a shape or joint, cooked bytes as a list of UINT8.
#pragma once

#include "gff/GFFWriter.h"
#include "geometry/GeometryTypes.h"
#include "physics/MemoryStreams.h"
#include "processors/mmh/MmhContext.h"

#include "base/VxString.h"
#include "xml/XMLDocument.h"

#include <cstdint>

namespace Kordane::Mmh::PhysicsFields {

inline void SetU8(GFFWriter::StructHandle& s, uint32_t label, uint8_t value) { s.Set(s.FindField(label), value); }
inline void SetU32(GFFWriter::StructHandle& s, uint32_t label, uint32_t value) { s.Set(s.FindField(label), value); }
inline void SetI32(GFFWriter::StructHandle& s, uint32_t label, int32_t value) { s.Set(s.FindField(label), value); }
inline void SetF32(GFFWriter::StructHandle& s, uint32_t label, float value) { s.Set(s.FindField(label), value); }
inline void SetVector3(GFFWriter::StructHandle& s, uint32_t label, const Vector3f& v)
{
    // The fourth word is written too (0 after a three-component reading), so no byte of the
    // output is left unset.
    s.Set(s.FindField(label), GFF::Vector3f{v.x, v.y, v.z, v.w});
}
inline void SetVector4(GFFWriter::StructHandle& s, uint32_t label, const Vector4f& v)
{
    s.Set(s.FindField(label), GFF::Vector4f{v.x, v.y, v.z, v.w});
}
inline void SetQuaternion(GFFWriter::StructHandle& s, uint32_t label, const Quaternionf& q)
{
    s.Set(s.FindField(label), GFF::Quaternionf{q.x, q.y, q.z, q.w});
}
inline void SetString(GFFWriter& writer, GFFWriter::StructHandle& s, uint32_t label, std::u16string_view text)
{
    s.SetReference(s.FindField(label), writer.CreateString(text));
}

// A new struct of the type last defined with `code`, referenced from `label` of `s`.
inline GFFWriter::StructHandle AddKindStruct(Context& ctx, GFFWriter::StructHandle& s, uint32_t label, uint32_t code)
{
    const uint32_t offset = ctx.writer->CreateStruct(ctx.TypeIndex(code));
    GFFWriter::StructHandle kind = ctx.writer->GetStruct(offset);
    s.SetReference(s.FindField(label), kind);
    return kind;
}

// Bytes as a UINT8 list in `label` (0xFFFFFFFF, no list, for no bytes).
inline void SetByteList(GFFWriter& writer, GFFWriter::StructHandle& s, uint32_t label, const uint8_t* bytes,
                        uint32_t count)
{
    s.SetReference(s.FindField(label), writer.CreateList<uint8_t>(count, count ? bytes : nullptr));
}

// The bytes a cook wrote, straight from its stream into the writer's list.
// The list's offset, for the fields that share it.
inline uint32_t CreateCookedList(GFFWriter& writer, const Physics::MemoryStream& stream)
{
    if (stream.GetSize() == 0) return writer.CreateList<uint8_t>(0, nullptr);
    const Physics::MemoryReadStream read = Physics::CreateReadStream(stream);
    return writer.CreateList<uint8_t>(read.GetSize(), read.GetSize() ? read.GetStart() : nullptr);
}
inline void SetCookedBytes(GFFWriter& writer, GFFWriter::StructHandle& s, uint32_t label,
                           const Physics::MemoryStream& stream)
{
    s.SetReference(s.FindField(label), CreateCookedList(writer, stream));
}

// The element's text without spaces, tabs and line ends at either end.
// (The document trims each piece of text of exactly these at both ends when it stores it, so the
// stored text is that already: a view, no copy of what may be megabytes of numbers.)
inline std::u16string_view TrimmedText(const XML_Document_Node& e)
{
    std::u16string_view text = e.Text();
    while (!text.empty() && (text.front() == u' ' || text.front() == u'\t' || text.front() == u'\n')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == u' ' || text.back() == u'\t' || text.back() == u'\n')) text.remove_suffix(1);
    return text;
}

} // namespace Kordane::Mmh::PhysicsFields
