// Collision objects and their shapes in the .phy file: the rigid body's settings, each shape's
// placement, filtering and kind block (box, sphere, capsule, cooked triangle mesh, cooked convex
// hull), and the collision mesh gathered from "VertexData" and "IndexData".
#include "processors/mmh/MmhInternal.h"

#include "physics/PhysicsManager.h"
#include "geometry/TextParsers.h"
#include "xml/XMLDocument.h"

#include "base/VxLog.h"

#include <memory>

namespace Kordane::Mmh {

namespace {

using namespace Fields;

// Lines of this file's reports.
constexpr int kLineUnknownShapeType = 304;
constexpr int kLineUnknownGroup = 417;
constexpr int kLineUnknownShapeKind = 2561;
constexpr int kLineCouldNotCookMesh = 2716;
constexpr int kLineCouldNotCookConvex = 2750;

// Shape kinds by "Type", in the order they are tested.
struct ShapeKind {
    std::u16string_view keyword;
    int32_t kind;
    uint32_t code; // struct type of the kind block
};
constexpr ShapeKind kShapeKinds[] = {
    {u"Box", 2, GFF::FourCC("boxs")},
    {u"Capsule", 3, GFF::FourCC("caps")},
    {u"Sphere", 1, GFF::FourCC("sphs")},
    {u"Mesh", 5, GFF::FourCC("mshs")},
    {u"Convex", 4, GFF::FourCC("cvxs")},
};
constexpr int32_t kShapeUnknown = -1;
constexpr int32_t kShapeSphere = 1, kShapeBox = 2, kShapeCapsule = 3, kShapeConvex = 4, kShapeMesh = 5;

// 4/3 and pi, each rounded to f32, taken in double.
constexpr double kFourThirdsPi = 4.188790446185777;
constexpr double kPi = 3.1415927410125732;

bool IsTrue(const XML_Document_Node& e, std::u16string_view name)
{
    return VxString::EqualsNoCaseAscii(ReadString(e, name), u"true");
}

// "CollisionGroup" of a collision object or shape; anything else is 0 after the warning.
constexpr KeywordCode kCollisionGroups[] = {{u"None", 0}, {u"Particles", 1}, {u"Cloth", 2}};

uint32_t ReadCollisionGroup(const XML_Document_Node& e)
{
    const std::u16string_view value = ReadString(e, u"CollisionGroup");
    const KeywordCode* group = FindKeyword(kCollisionGroups, value);
    if (!group) {
        Log(kSource, kLineUnknownGroup, LOG_WARNING, "Unknown collision group: [%ls]", VxString(value));
        return 0;
    }
    return group->code;
}

// Cooks the gathered collision mesh into the kind struct's cooked bytes; the gathered values are
// emptied in every case. Without both kinds of data nothing is cooked and nothing is said. Lists that
// hold no number make a failed cook with its messages: the shape keeps no bytes.
void CookShapeMesh(WalkState& ctx, GFFWriter::StructHandle& kind, bool convex, uint32_t heightAxis, float heightExtent)
{
    CollisionMeshSoFar& mesh = ctx.carried.collision;
    if (mesh.vertexDataSeen && mesh.indexDataSeen) {
        std::unique_ptr<Physics::MemoryStream> stream(
            Physics::CookCollisionMesh(mesh.vertices, mesh.indices, convex, heightAxis, heightExtent));
        if (stream) SetCookedBytes(*ctx.writer, kind, ShapeBlock::CookedMesh, *stream);
        else if (convex) Log(kSource, kLineCouldNotCookConvex, LOG_ERROR, "Couldn't look convex mesh.");
        else Log(kSource, kLineCouldNotCookMesh, LOG_ERROR, "Couldn't cook mesh.");
    }
    mesh.vertices.Clear();
    mesh.indices.Clear();
    mesh.vertexDataSeen = false;
    mesh.indexDataSeen = false;
}

// Writes the kind block of a shape; returns the shape's volume (0 for a mesh or convex shape).
float WriteKindBlock(WalkState& ctx, const XML_Document_Node& e, int32_t kind, GFFWriter::StructHandle& block)
{
    float volume = 0.0f;
    switch (kind) {
    case kShapeSphere: {
        const float radius = ReadPhysicsFloat(e, u"Radius");
        Set(block, ShapeBlock::Radius, radius);
        volume = static_cast<float>(kFourThirdsPi * (double(radius) * radius * radius));
        break;
    }
    case kShapeBox: {
        const float x = ReadPhysicsFloat(e, u"DimX"), y = ReadPhysicsFloat(e, u"DimY"), z = ReadPhysicsFloat(e, u"DimZ");
        Set(block, ShapeBlock::BoxDimensions, Vector3f{x, y, z, 0.0f});
        volume = y * x * z;
        break;
    }
    case kShapeCapsule: {
        const float radius = ReadPhysicsFloat(e, u"Radius"), height = ReadPhysicsFloat(e, u"Height");
        Set(block, ShapeBlock::Radius, radius);
        Set(block, ShapeBlock::Height, height);
        const double r = radius;
        volume = static_cast<float>(kFourThirdsPi * (r * r * r) + kPi * r * r * height);
        break;
    }
    case kShapeMesh: {
        const uint32_t heightAxis = ReadUInt(e, u"HeightAxis");
        const float heightExtent = ReadPhysicsFloat(e, u"HeightExtent");
        const uint32_t meshFlags = VxString::EqualsNoCaseAscii(ReadString(e, u"MeshFlags"), u"SSC") ? 1 : 0;
        Set(block, ShapeBlock::MeshFlags, meshFlags);
        Set(block, ShapeBlock::HeightAxis, heightAxis);
        Set(block, ShapeBlock::HeightExtent, heightExtent);
        CookShapeMesh(ctx, block, false, heightAxis, heightExtent);
        break;
    }
    case kShapeConvex:
        CookShapeMesh(ctx, block, true, 0, 0.0f);
        break;
    default:
        break;
    }
    return volume;
}

} // namespace

void HandleCollisionObject(WalkState&, const XML_Document_Node& e, GFFWriter::StructHandle* s)
{
    if (!s) return;
    const float density = ReadString(e, u"Density").empty() ? 10.0f : ReadPhysicsFloat(e, u"Density");
    const uint32_t motion = IsTrue(e, u"Static") ? 2 : IsTrue(e, u"Kinematic") ? 1 : 0;
    Set(*s, CollisionObject::Density, density);
    Set(*s, CollisionObject::Motion, motion);
    Set(*s, CollisionObject::CollisionGroup, ReadCollisionGroup(e));
}

void HandleShape(WalkState& ctx, const XML_Document_Node& e, GFFWriter::StructHandle* s)
{
    if (!s) return;
    const std::u16string_view type = ReadString(e, u"Type");
    const ShapeKind* found = FindKeyword(kShapeKinds, type);
    const int32_t kind = found ? found->kind : kShapeUnknown;
    const uint32_t kindCode = found ? found->code : 0;
    if (!found) Log(kSource, kLineUnknownShapeType, LOG_WARNING, "Unknown collision object type: [%ls]", VxString(type));

    // An absent placement keeps its preset; the parser reports the short input.
    Quaternionf rotation{0, 0, 0, 1};
    Parse<Quaternionf>(ReadString(e, u"Rotation"), rotation);
    Vector4f position{0, 0, 0, 1};
    Parse<Vector4f>(ReadString(e, u"Position"), position);
    const uint32_t group = ReadCollisionGroup(e);
    const uint32_t allowSpawn = ReadString(e, u"AllowEmitterSpawn").empty() ? 1 : ReadUInt(e, u"AllowEmitterSpawn");

    Set(*s, Shape::Kind, static_cast<uint32_t>(kind));
    SetString(*ctx.writer, *s, Shape::ShapeName, ReadString(e, u"Name"));
    SetString(*ctx.writer, *s, Shape::PhysicsMaterial, ReadString(e, u"PMatName"));
    Set(*s, Shape::Rotation, rotation);
    Set(*s, Shape::Position, position);
    Set(*s, Shape::CollisionGroup, group);
    for (const MaskAttribute& m : kMaskAttributes) Set(*s, m.field, static_cast<uint8_t>(IsTrue(e, m.shape) ? 1 : 0));
    Set(*s, Shape::AllowEmitterSpawn, static_cast<uint8_t>(allowSpawn != 0 ? 1 : 0));
    Set(*s, Shape::Fadeable, static_cast<uint8_t>(IsTrue(e, u"Fadeable") ? 1 : 0));

    float volume = 0.0f;
    if (kind != kShapeUnknown) {
        GFFWriter::StructHandle block = AddKindStruct(ctx, *s, Shape::KindBlock, kindCode);
        volume = WriteKindBlock(ctx, e, kind, block);
    } else {
        Log(kSource, kLineUnknownShapeKind, LOG_ERROR, "Unknown shape type [%d]", kind);
    }
    Set(*s, Shape::Volume, volume);
}

void HandleVertexData(WalkState& ctx, const XML_Document_Node& e, GFFWriter::StructHandle*)
{
    WarnListStop(TrimmedText(e).Visit([&](auto t) { return ParseList(t, ctx.carried.collision.vertices); }), u"VertexData");
    ctx.carried.collision.vertexDataSeen = true;
}

void HandleIndexData(WalkState& ctx, const XML_Document_Node& e, GFFWriter::StructHandle*)
{
    WarnListStop(TrimmedText(e).Visit([&](auto t) { return ParseList(t, ctx.carried.collision.indices); }), u"IndexData");
    ctx.carried.collision.indexDataSeen = true;
}

} // namespace Kordane::Mmh
