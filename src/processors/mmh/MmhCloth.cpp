// Cloth in the .mmh file: the "NodeCloth" parameters, flags and collision masks, its render mesh
// (a "MeshGroup" whose "Data" streams are packed by the mesh-group builders), per-vertex masses
// and flags, the cooked cloth mesh, and attachments.
#include "processors/mmh/MmhInternal.h"

#include "processors/mesh/MeshChunkXMLBuilder.h"
#include "processors/mesh/MeshStreamDataXMLBuilder.h"
#include "physics/PhysicsManager.h"
#include "geometry/TextParsers.h"
#include "xml/XMLDocument.h"

#include "base/VxLog.h"

#include <memory>
#include <new>
#include <vector>

namespace Kordane::Mmh {

namespace {

using namespace Fields;
using GraphicsStructures::MeshChunk;

constexpr int kLineUnknownAttachment = 396;
constexpr int kLinePositionsNotFirst = 121;
constexpr int kLineNoMeshGroup = 2312;
constexpr int kLineCouldNotCookCloth = 2319;
constexpr int kLineNoChunkBuilder = 2344;
constexpr int kLineNoStreamBuilder = 2354;
constexpr int kLineStreamNotFinished = 2396;
constexpr int kLineGroupRefused = 2400;
constexpr int kLineRoomBeyondText = 2390;
constexpr int kLineLocalPosEmpty = 2463;
constexpr int kLineNoMemoryStream = 3221;

// ---- Tables of "NodeCloth" -----------------------------------------------------------------

struct FloatField {
    std::u16string_view attribute;
    float defaultValue;
    FieldId<float> field;
};
constexpr FloatField kClothFloats[] = {
    {u"Thickness", 0.01f, Cloth::Thickness},
    {u"Density", 10.0f, Cloth::Density},
    {u"BendingStiffness", 1.0f, Cloth::BendingStiffness},
    {u"StretchingStiffness", 1.0f, Cloth::StretchingStiffness},
    {u"DampingCoefficient", 0.5f, Cloth::DampingCoefficient},
    {u"Friction", 0.5f, Cloth::Friction},
    {u"Pressure", 1.0f, Cloth::Pressure},
    {u"TearFactor", 1.5f, Cloth::TearFactor},
    {u"CollisionResponseCoefficient", 0.2f, Cloth::CollisionResponseCoefficient},
    {u"AttachmentResponseCoefficient", 0.2f, Cloth::AttachmentResponseCoefficient},
    {u"AttachmentTearFactor", 1.5f, Cloth::AttachmentTearFactor},
    {u"WakeUpCounter", 0.4f, Cloth::WakeUpCounter},
    {u"SleepLinearVelocity", -1.0f, Cloth::SleepLinearVelocity},
};

struct FlagField {
    std::u16string_view attribute;
    FieldId<uint8_t> field;
};
constexpr FlagField kClothFlags[] = {
    {u"CF_PRESSURE", Cloth::Pressurized},
    {u"CF_STATIC", Cloth::Static},
    {u"CF_DISABLE_COLLISION", Cloth::DisableCollision},
    {u"CF_SELFCOLLISION", Cloth::SelfCollision},
    {u"CF_VISUALIZATION", Cloth::Visualization},
    {u"CF_GRAVITY", Cloth::Gravity},
    {u"CF_BENDING", Cloth::Bending},
    {u"CF_BENDING_ORTHO", Cloth::BendingOrtho},
    {u"CF_DAMPING", Cloth::Damping},
    {u"CF_COLLISION_TWOWAY", Cloth::CollisionTwoWay},
    {u"CF_TRIANGLE_COLLISION", Cloth::TriangleCollision},
    {u"CF_TEARABLE", Cloth::Tearable},
    {u"CF_HARDWARE", Cloth::Hardware},
    {u"CF_COMDAMPING", Cloth::ComDamping},
};

constexpr uint32_t kTearableMesh = 0x100;

// "Type" of "ClothAttachment"; anything else is 0 after a warning.
constexpr KeywordCode kAttachmentMethods[] = {{u"CollidingShapes", 1}, {u"Shape", 2}, {u"Vertex", 3}};

// The declaration's vertex size: the offset of the last element of the interleaved vertex
// (stream 0) plus its size; 0 without such an element. Elements of the separate streams (numbered
// from 1, each at offset 0) are not part of the vertex block the cloth reads, so they do not
// count, even when one of them comes last.
uint32_t DeclarationStride(const MeshChunk& chunk)
{
    const Geometry::VertexElement* last = nullptr;
    for (const Geometry::VertexElement& e : chunk.declaration) {
        if (e.stream == Geometry::kDeclarationEndStream) break;
        if (e.stream == 0) last = &e;
    }
    if (!last) return 0;
    const uint32_t size = Geometry::ElementTypeSize(last->type);
    return size ? static_cast<uint32_t>(last->offset) + size : 0;
}

// Cooking takes a cloth vertex's position from the first 12 bytes of the interleaved vertex: the
// warning when the element there is not a POSITION (a NORMAL stream that stands first, say).
void WarnPositionsNotFirst(const MeshChunk& chunk)
{
    for (const Geometry::VertexElement& e : chunk.declaration) {
        if (e.stream == Geometry::kDeclarationEndStream) break;
        if (e.stream != 0 || e.offset != 0) continue;
        if (e.semantic != static_cast<uint32_t>(Geometry::kSemanticPosition))
            Warn(kSource, kLinePositionsNotFirst,
                 "The first stream of mesh group [%ls] is not POSITION (semantic %u): the cloth takes its positions from it",
                 chunk.name, e.semantic);
        return;
    }
}

// The cloth mesh of the chunk with the gathered masses and flags; null after the messages when
// it cannot be cooked. Every borrowed block goes with its size in bytes, so cooking refuses
// counts that a block cannot hold (masses or flags fewer than the vertices, say) instead of
// reading past it.
Physics::MemoryStream* CookCloth(const MeshChunk& chunk, const ClothSoFar& cloth)
{
    Physics::ClothMeshPrototype prototype;
    prototype.vertexCount = chunk.vertexCount;
    prototype.triangleCount = chunk.indexCount / 3;
    prototype.vertexStride = DeclarationStride(chunk);
    prototype.indexSize = Geometry::IndexSize(chunk.indexType);
    // An empty block goes as no block (size 0 would tell cooking "unknown size"): cooking
    // refuses a mesh without vertices, and triangles without indices.
    prototype.vertices = chunk.vertexBytes.IsEmpty() ? nullptr : chunk.vertexBytes.Data();
    prototype.indices = chunk.indexBytes.IsEmpty() ? nullptr : chunk.indexBytes.Data();
    prototype.vertexBytes = chunk.vertexBytes.Size();
    prototype.indexBytes = chunk.indexBytes.Size();
    if (!cloth.vertexMasses.IsEmpty()) {
        prototype.vertexMassStride = 4;
        prototype.vertexMasses = cloth.vertexMasses.Data();
        prototype.vertexMassBytes = size_t(cloth.vertexMasses.Size()) * 4;
    }
    if (!cloth.vertexFlags.IsEmpty()) {
        prototype.vertexFlagStride = 4;
        prototype.vertexFlags = cloth.vertexFlags.Data();
        prototype.vertexFlagBytes = size_t(cloth.vertexFlags.Size()) * 4;
        prototype.meshFlags = kTearableMesh;
    }
    Physics::MemoryStream* stream = new (std::nothrow) Physics::MemoryStream();
    if (!stream) {
        Log(kSource, kLineNoMemoryStream, LOG_ERROR, "Couldn't allocate MemoryStream");
        return nullptr;
    }
    if (!Physics::PhysicsManager::GetInstance().CookClothMesh(&prototype, stream)) {
        delete stream;
        return nullptr;
    }
    return stream;
}

// A stream builder for one "Data" stream, finished; null after the message when it cannot be
// made or finished.
// A stream's declared count is the room its values get, and what the text does not fill stays
// zero. Room far beyond anything the text could fill (every number takes at least one character
// and one separator) is refused, so that a few bytes of input cannot make the conversion take
// gigabytes; up to kFreeRoom elements are always allowed.
constexpr uint64_t kFreeRoom = 65536;

bool RoomFitsText(const DataNode& node)
{
    const uint64_t numbers = node.GetSourceText().Length() / 2 + 1;
    uint64_t room = 0, capacity = numbers;
    if (node.IsIndexData()) {
        room = node.GetIndexCount();
    } else {
        room = uint64_t(node.GetElementCount()) * node.GetStreamFrequency();
        const uint32_t components = Geometry::FloatComponents(node.GetType());
        capacity = numbers / (components ? components : 1);
    }
    if (room <= kFreeRoom || room <= capacity) return true;
    Log(kSource, kLineRoomBeyondText, LOG_ERROR, "Data stream declares %llu elements, its text holds at most %llu",
        static_cast<unsigned long long>(room), static_cast<unsigned long long>(capacity));
    return false;
}

GraphicsStructures::StreamDataXMLBuilder* BuildStream(const DataNode& node)
{
    if (!RoomFitsText(node)) {
        Log(kSource, kLineStreamNotFinished, LOG_ERROR, "Unable to finalize StreamDataXMLBuilder");
        return nullptr;
    }
    auto* builder = new (std::nothrow) GraphicsStructures::StreamDataXMLBuilder();
    if (!builder) {
        Log(kSource, kLineNoStreamBuilder, LOG_ERROR, "Unable to allocate StreamDataXMLBuilder");
        return nullptr;
    }
    // The node's accessors are used by kind only, so none of them warns.
    if (node.IsIndexData())
        builder->SetIndexData(node.GetIndexType(), node.GetIndexCount(), node.GetPrimitiveType());
    else if (node.IsVertexData())
        builder->SetVertexData(node.GetSemantic(), node.GetType(), node.GetElementCount(), node.IsInstanced(),
                               node.IsLooping(), node.GetStreamFrequency());
    builder->AppendText(node.GetSourceText());
    if (!builder->Finish()) {
        Log(kSource, kLineStreamNotFinished, LOG_ERROR, "Unable to finalize StreamDataXMLBuilder");
        delete builder;
        return nullptr;
    }
    return builder;
}

// What a mesh file's conversion treats as an input error that ends the run (a second index
// stream, no vertex stream, a POSITION stream that is not FLOAT4), for the finished streams of a
// cloth's group; null when they can be packed. In a model hierarchy such a group is refused with
// an error and the conversion goes on.
const char* PackingFault(const std::vector<std::unique_ptr<GraphicsStructures::StreamDataXMLBuilder>>& streams)
{
    uint32_t indexStreams = 0, vertexStreams = 0;
    bool positionSeen = false;
    for (const auto& builder : streams) {
        const GraphicsStructures::StreamData& d = builder->GetStream();
        if (d.kind == Geometry::kKindIndex) ++indexStreams;
        if (d.kind != Geometry::kKindVertex) continue;
        ++vertexStreams;
        if (d.semantic == Geometry::kSemanticPosition && !positionSeen) {
            positionSeen = true;
            if (d.type != Geometry::kTypeFloat4) return "a POSITION stream that is not FLOAT4";
        }
    }
    if (streams.empty()) return nullptr; // the packer's own error: "Invalid mesh group"
    if (indexStreams > 1) return "more than one index stream";
    if (vertexStreams == 0) return "no vertex stream";
    return nullptr;
}

void WriteMeshGroup(WalkState& ctx, const MeshChunk& chunk, GFFWriter::StructHandle& s)
{
    using namespace MeshFormat;
    GFFWriter& w = *ctx.writer;
    if (!chunk.name.IsEmpty()) SetString(w, s, Name, chunk.name);
    SetU32(s, kLabelStride, chunk.vertexStride);
    SetU32(s, kLabelVertexCount, chunk.vertexCount);
    SetU32(s, kLabelIndexCount, chunk.indexCount);
    SetU32(s, kLabelPrimitiveType, static_cast<uint32_t>(chunk.primitiveType));
    SetU32(s, kLabelIndexType, static_cast<uint32_t>(chunk.indexType));
    SetByteList(w, s, kLabelVertexBuffer, chunk.vertexBytes.Data(), chunk.vertexBytes.Size());
    SetByteList(w, s, kLabelIndexBuffer, chunk.indexBytes.Data(), chunk.indexBytes.Size());

    // The declaration without its end element.
    uint32_t count = 0;
    for (const Geometry::VertexElement& e : chunk.declaration) {
        if (e.stream == Geometry::kDeclarationEndStream) break;
        ++count;
    }
    const uint32_t list =
        WriteVertexDeclaration(w, ctx.TypeIndex(GFF::FourCC("vtdl")), {chunk.declaration.Data(), count});
    s.SetReference(s.FindField(kLabelDeclaration), list);
}

} // namespace

void HandleVertexMasses(WalkState& ctx, const XML_Document_Node& e, GFFWriter::StructHandle*)
{
    const XML_Text text = TrimmedText(e);
    if (!text.empty())
        WarnListStop(text.Visit([&](auto t) { return ParseList(t, ctx.carried.cloth.vertexMasses); }), u"VertexMasses");
}

void HandleVertexFlags(WalkState& ctx, const XML_Document_Node& e, GFFWriter::StructHandle*)
{
    const XML_Text text = TrimmedText(e);
    if (!text.empty())
        WarnListStop(text.Visit([&](auto t) { return ParseList(t, ctx.carried.cloth.vertexFlags); }), u"VertexFlags");
}

void HandleMeshGroup(WalkState& ctx, const XML_Document_Node& e, GFFWriter::StructHandle* s)
{
    std::unique_ptr<GraphicsStructures::MeshChunkXMLBuilder> group(new (std::nothrow)
                                                                       GraphicsStructures::MeshChunkXMLBuilder());
    if (!group) {
        Log(kSource, kLineNoChunkBuilder, LOG_ERROR, "Couldn't alocate MeshChunkXMLBuilder");
        return;
    }
    // The group's "Name" names the chunk, as a mesh file's group does.
    group->SetName(ReadString(e, u"Name"));
    std::vector<std::unique_ptr<GraphicsStructures::StreamDataXMLBuilder>> streams;
    for (const std::unique_ptr<DataNode>& node : ctx.carried.meshGroupStreams)
        if (node)
            if (GraphicsStructures::StreamDataXMLBuilder* stream = BuildStream(*node)) streams.emplace_back(stream);
    // An invalid group (reported by the builder) still replaces the cloth's chunk: a cloth
    // cooks the most recent mesh group, and cooking refuses an empty one.
    if (const char* fault = PackingFault(streams)) {
        Log(kSource, kLineGroupRefused, LOG_ERROR, "Invalid mesh group %ls: %hs", VxString(ReadString(e, u"Name")), fault);
    } else {
        for (auto& stream : streams) group->AddStream(stream.release());
        group->Finish();
    }
    ctx.carried.cloth.chunk = group->TakeChunk();
    ctx.carried.cloth.cookedList = GFF::kNone;
    ctx.carried.cloth.cookFailed = false;
    if (s) WriteMeshGroup(ctx, *ctx.carried.cloth.chunk, *s);
    ctx.carried.meshGroupStreams.clear();
}

void HandleNodeCloth(WalkState& ctx, const XML_Document_Node& e, GFFWriter::StructHandle* s)
{
    if (!s) return;
    GFFWriter& w = *ctx.writer;
    for (const FloatField& f : kClothFloats)
        Set(*s, f.field, ReadString(e, f.attribute).empty() ? f.defaultValue : ReadPhysicsFloat(e, f.attribute));
    Set(*s, Cloth::SolverIterations, ReadString(e, u"SolverIterations").empty() ? 5u : ReadUInt(e, u"SolverIterations"));
    Vector3f acceleration{0, 0, 0, 0};
    if (!ReadString(e, u"ExternalAcceleration").empty()) ReadVector(e, u"ExternalAcceleration", acceleration);
    Set(*s, Cloth::ExternalAcceleration, acceleration);
    SetString(w, *s, Name, ReadString(e, u"Name"));
    SetString(w, *s, Id, ReadString(e, u"ID"));
    SetString(w, *s, MaterialObject, ReadString(e, u"MaterialObject"));
    SetString(w, *s, MaterialLibrary, ReadString(e, u"MaterialLibrary"));
    Set(*s, ShadowCasting, ReadFlag(e, u"ShadowCasting"));
    for (const FlagField& f : kClothFlags) Set(*s, f.field, ReadFlag(e, f.attribute));
    for (const MaskAttribute& m : kMaskAttributes) Set(*s, m.field, ReadFlag(e, m.cloth));

    ClothSoFar& cloth = ctx.carried.cloth;
    if (!cloth.chunk) {
        Log(kSource, kLineNoMeshGroup, LOG_ERROR, "Didn't parse any MeshGroup/Data nodes");
        return;
    }
    // A cloth of the group's own (no masses, no flags) shares the one cook of the group: its
    // field refers to the byte list the first such cloth wrote, so that each further cloth element
    // costs its struct, not another copy of the cooked mesh.
    const bool plain = cloth.vertexMasses.IsEmpty() && cloth.vertexFlags.IsEmpty();
    if (plain && cloth.cookedList != GFF::kNone) {
        s->SetReference(s->FindField(Cloth::CookedMesh.label), cloth.cookedList);
    } else if (plain && cloth.cookFailed) {
        Log(kSource, kLineCouldNotCookCloth, LOG_ERROR, "Couldn't cook cloth mesh.");
    } else {
        WarnPositionsNotFirst(*cloth.chunk);
        std::unique_ptr<Physics::MemoryStream> stream(CookCloth(*cloth.chunk, cloth));
        if (stream) {
            const uint32_t list = CreateCookedList(w, *stream);
            s->SetReference(s->FindField(Cloth::CookedMesh.label), list);
            if (plain) cloth.cookedList = list;
        } else {
            Log(kSource, kLineCouldNotCookCloth, LOG_ERROR, "Couldn't cook cloth mesh.");
            if (plain) cloth.cookFailed = true;
        }
    }
    cloth.vertexMasses.Clear();
    cloth.vertexFlags.Clear();
}

void HandleClothAttachment(WalkState& ctx, const XML_Document_Node& e, GFFWriter::StructHandle* s)
{
    if (!s) return;
    const std::u16string_view type = ReadString(e, u"Type");
    const KeywordCode* found = FindKeyword(kAttachmentMethods, type);
    const uint32_t method = found ? found->code : 0;
    if (!found) Log(kSource, kLineUnknownAttachment, LOG_WARNING, "Unknown cloth attachment method: [%ls]", VxString(type));
    Set(*s, ClothAttachment::Method, method);
    Set(*s, ClothAttachment::TwoWay, ReadFlag(e, u"TwoWayAttachment"));
    Set(*s, ClothAttachment::Tearable, ReadFlag(e, u"TearableAttachment"));
    if (method == 2 || method == 3) SetString(*ctx.writer, *s, ClothAttachment::ShapeName, ReadString(e, u"ShapeName"));
    if (method == 3) {
        Vector3f position{0, 0, 0, 0};
        if (ReadString(e, u"LocalPos").empty()) Log(kSource, kLineLocalPosEmpty, LOG_ERROR, "LocalPos is empty, ");
        else ReadVector(e, u"LocalPos", position);
        Set(*s, ClothAttachment::VertexId, ReadUInt(e, u"VertexID"));
        Set(*s, ClothAttachment::LocalPosition, position);
    }
}

} // namespace Kordane::Mmh
