// The model hierarchy conversion's own declarations, grouped by the file that defines them:
// what the walks share with every element handler (WalkState, with what earlier elements leave
// for later ones, and the element kinds), the attribute readers, the field writers, the handlers and the
// two walks. (ProcessorMmh.h is the conversion's face to the program; MmhSchema.h names the
// files' fields.)
#pragma once

#include "base/VxContainers.h"
#include "base/VxLog.h"
#include "base/VxString.h"
#include "geometry/DataNode.h"
#include "geometry/GeometryTypes.h"
#include "geometry/MeshChunk.h"
#include "gff/GFFFormat.h"
#include "gff/GFFSchema.h"
#include "gff/GFFWriter.h"
#include "processors/mmh/MmhSchema.h"
#include "physics/MemoryStreams.h"
#include "xml/XMLDocument.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string_view>
#include <type_traits>
#include <unordered_set>
#include <vector>

namespace Kordane::Mmh {

// The source of the conversion's messages.
inline constexpr const char16_t* kSource = u"ProcessorMmh";

// ---- What earlier elements leave for a later one ---------------------------------------------

// Collision mesh of the .phy walk: values of every "VertexData" and "IndexData" met, three per
// vertex and three per triangle; emptied only by a mesh or convex shape, so data under a box,
// sphere or capsule joins the next mesh or convex shape of the walk.
struct CollisionMeshSoFar {
    VxDynArray<float> vertices;
    VxDynArray<uint32_t> indices;
    bool vertexDataSeen = false; // since the last mesh or convex shape
    bool indexDataSeen = false;
};

// What a "NodeCloth" cooks: the values of every "VertexMasses" and "VertexFlags" below a cloth,
// emptied by a cloth that has a mesh group to cook, and the most recent mesh group.
struct ClothSoFar {
    VxDynArray<float> vertexMasses;
    VxDynArray<uint32_t> vertexFlags;
    // The mesh group built by the last "MeshGroup" of the walk (null before the first); a
    // "NodeCloth" cooks the most recent one.
    std::unique_ptr<GraphicsStructures::MeshChunk> chunk;
    // The cook of `chunk` without masses and flags, done once for every cloth that uses the
    // chunk: the offset of its byte list in the .mmh writer (kNone before the first such cloth),
    // or the failure of that cook. A new mesh group forgets it.
    uint32_t cookedList = 0xFFFFFFFFu;
    bool cookFailed = false;
};

// The spawn volume being walked: the vertices its vertex data stored and the largest index its
// index data stored (the volume's handler checks them and forgets them).
struct SpawnVolumeSoFar {
    uint32_t vertices = 0;
    bool verticesSeen = false;
    uint32_t largestIndex = 0;
    bool indicesSeen = false;
};

// The names a joint may target (mesh hierarchies and shapes of the document below `root`, which
// the .phy walk sets), gathered when the first joint needs them. A joint handled outside a walk
// (no root) has nothing to check against.
struct JointTargets {
    const XML_Document_Node* root = nullptr;
    std::unordered_set<std::u16string_view> names;
    bool gathered = false;
};

// Everything an element's handler leaves for the handler of a later element (a sibling, or the
// parent, whose handler runs after its children).
struct CarriedState {
    // Streams of "Data" elements that are not spawn-volume data, in document order, owned here
    // until the next mesh-group handler takes them.
    std::vector<std::unique_ptr<DataNode>> meshGroupStreams;
    CollisionMeshSoFar collision;
    ClothSoFar cloth;
    SpawnVolumeSoFar spawnVolume;
    JointTargets jointTargets;
};

// ---- What the walks share with the handlers (ProcessorMmh.cpp, MmhWalk.cpp) -----------------

// What an element is, for the handlers that look at their parent's (the kind stack); each
// element name of the walks' table has one, any other name is None.
enum class ElementKind : int32_t {
    None,
    ModelHierarchy,
    MeshHierarchy,
    PointLight, // "NodePointLight" or "NodeLightHierarchy"
    AmbientLight,
    LightProbe,
    Emitter,
    AgeMap,
    AgeMapElement,
    SpawnVolume,
    Flipbook,
    EmitterAttachments,
    EmitterAttachment,
    Terrain,
    GUI,
    Cloth,
    MeshGroup,
    ClothAttachments,
    ClothAttachment,
    VertexMasses,
    VertexFlags,
    Translation,
    Rotation,
    Attribute,
    Export,
    BoundingBox,
    Data,
    CrustHierarchy,
    UsePoint,
    SnaptoPoint,
    CollisionObject,
    Shape,
    Joint,
    VertexData,
    IndexData,
};

struct WalkState;

// A node handler: fills the struct that the walk made for the element. `s` is null for the
// elements walked without a struct ("Data" below "MeshGroup", "VertexMasses" and "VertexFlags"
// below "NodeCloth"; "VertexData" and "IndexData" in the .phy walk); the handlers that fill a
// struct do nothing without one.
using Handler = void (*)(WalkState& ctx, const XML_Document_Node& element, GFFWriter::StructHandle* s);

struct WalkState {
    uint32_t platform = 0;       // "PC  ", "PS3 " or "X360"
    GFFWriter* writer = nullptr; // the writer of the walk in progress
    VxDynArray<ElementKind> kindStack; // innermost last
    CarriedState carried; // what earlier elements leave for later ones

    // The struct types of the current writer, filled by its schema's definition (GFF::DefineSchema).
    GFF::DefinedTypes definedTypes;
    // Struct type index of the type last defined with `code` on the current writer (the .phy
    // "mshh" replaces the .mmh one); GFF::kNone when there is none.
    uint32_t TypeIndex(uint32_t code) const { return definedTypes.TypeIndex(code); }
};

// ---- Attribute readers (MmhAttributes.cpp) --------------------------------------------------

// The value unchanged (empty when absent), stored with the document.
std::u16string_view ReadString(const XML_Document_Node& e, std::u16string_view name);
// wcstol with base 0, with the program's 32-bit long (clamped).
int32_t ReadInt(const XML_Document_Node& e, std::u16string_view name);
// wcstoul with base 0, 32 bits ("-1" reads 0xFFFFFFFF).
uint32_t ReadUInt(const XML_Document_Node& e, std::u16string_view name);
// wcstod narrowed to 32 bits; empty or non-numeric gives 0.0.
float ReadFloat(const XML_Document_Node& e, std::u16string_view name);
// ReadFloat for the values that become physics settings: a value that is not a finite 32-bit
// number (NaN, an infinity, or beyond the 32-bit range, as "1e39") is written as read, after
// the warning "[NAME] "TEXT" of [ELEMENT] is not a finite number". `infinityMeansNone` accepts
// +infinity (a breaking force or torque: the joint never breaks).
float ReadPhysicsFloat(const XML_Document_Node& e, std::u16string_view name, bool infinityMeansNone = false);
// 1 when the signed integer read is not 0, else 0.
uint8_t ReadFlag(const XML_Document_Node& e, std::u16string_view name);
// Vectors and colours through the stream parsers (Parse<Vector3f> and its relatives): the
// components the text does not give keep the values of ioValue.
void ReadVector(const XML_Document_Node& e, std::u16string_view name, Vector3f& ioValue);
void ReadVector(const XML_Document_Node& e, std::u16string_view name, Vector4f& ioValue);
void ReadVector(const XML_Document_Node& e, std::u16string_view name, Quaternionf& ioValue);
// A keyword of an attribute's value and the code it stands for (found with FindKeyword,
// base/VxString.h).
struct KeywordCode {
    std::u16string_view keyword;
    uint32_t code;
};

// ---- Field writers: values into the named fields of MmhSchema.h ----------------------------
// A value must have its field's type exactly (no conversion): a mismatch does not compile.

template <typename T, typename V>
    requires std::is_same_v<T, V>
inline void Set(GFFWriter::StructHandle& s, GFF::FieldId<T> field, const V& value)
{
    s.Set(s.FindField(field.label), value);
}
// The program's vectors into the file's 16-byte fields, all four words (the fourth of a
// three-component reading is 0), so that no byte of the output is left unset.
inline void Set(GFFWriter::StructHandle& s, GFF::FieldId<GFF::Vector3f> field, const Vector3f& v)
{
    s.Set(s.FindField(field.label), GFF::Vector3f{v.x, v.y, v.z, v.w});
}
inline void Set(GFFWriter::StructHandle& s, GFF::FieldId<GFF::Vector4f> field, const Vector4f& v)
{
    s.Set(s.FindField(field.label), GFF::Vector4f{v.x, v.y, v.z, v.w});
}
inline void Set(GFFWriter::StructHandle& s, GFF::FieldId<GFF::Quaternionf> field, const Quaternionf& q)
{
    s.Set(s.FindField(field.label), GFF::Quaternionf{q.x, q.y, q.z, q.w});
}
inline void SetString(GFFWriter& writer, GFFWriter::StructHandle& s, GFF::FieldId<GFF::Text> field,
                      std::u16string_view text)
{
    s.SetReference(s.FindField(field.label), writer.CreateString(text));
}

// A new struct of the type last defined with `code`, referenced from `field` of `s`.
inline GFFWriter::StructHandle AddKindStruct(WalkState& ctx, GFFWriter::StructHandle& s,
                                             GFF::FieldId<GFF::GenericReference> field, uint32_t code)
{
    const uint32_t offset = ctx.writer->CreateStruct(ctx.TypeIndex(code));
    GFFWriter::StructHandle kind = ctx.writer->GetStruct(offset);
    s.SetReference(s.FindField(field.label), kind);
    return kind;
}

// The bytes a cook wrote, straight from its stream into the writer's list.
// The list's offset, for the fields that share it.
inline uint32_t CreateCookedList(GFFWriter& writer, const Physics::MemoryStream& stream)
{
    if (stream.GetSize() == 0) return writer.CreateList<uint8_t>(0, nullptr);
    const Physics::MemoryReadStream read = Physics::CreateReadStream(stream);
    return writer.CreateList<uint8_t>(read.GetSize(), read.GetSize() ? read.GetStart() : nullptr);
}
inline void SetCookedBytes(GFFWriter& writer, GFFWriter::StructHandle& s, GFF::FieldId<GFF::ValueList<uint8_t>> field,
                           const Physics::MemoryStream& stream)
{
    s.SetReference(s.FindField(field.label), CreateCookedList(writer, stream));
}

// The mesh group's fields carry the mesh file's labels (geometry/MeshFormat.h).
inline void SetU32(GFFWriter::StructHandle& s, uint32_t label, uint32_t value) { s.Set(s.FindField(label), value); }
// Bytes as a UINT8 list in `label` (0xFFFFFFFF, no list, for no bytes).
inline void SetByteList(GFFWriter& writer, GFFWriter::StructHandle& s, uint32_t label, const uint8_t* bytes,
                        uint32_t count)
{
    s.SetReference(s.FindField(label), writer.CreateList<uint8_t>(count, count ? bytes : nullptr));
}

// The element's text without spaces, tabs and line ends at either end, in the width the document
// keeps it.
// (The document trims each piece of text of exactly these at both ends when it stores it, so the
// stored text is that already: a view, no copy of what may be megabytes of numbers.)
inline XML_Text TrimmedText(const XML_Document_Node& e)
{
    return e.Text().Visit([](auto text) {
        const auto trimmed = [](auto c) { return c == ' ' || c == '\t' || c == '\n'; };
        while (!text.empty() && trimmed(text.front())) text.remove_prefix(1);
        while (!text.empty() && trimmed(text.back())) text.remove_suffix(1);
        return XML_Text(text);
    });
}

// ---- Handlers (MmhCommonHandlers.cpp, MmhSceneNodes.cpp, MmhEmitters.cpp, MmhPhysicsShapes.cpp,
// MmhJoints.cpp, MmhCloth.cpp) --------------------------------------------------------------------

// Placement, attributes and exports of every node.
void HandleTranslation(WalkState& ctx, const XML_Document_Node& e, GFFWriter::StructHandle* s);
void HandleRotation(WalkState& ctx, const XML_Document_Node& e, GFFWriter::StructHandle* s);
void HandleBoundingBox(WalkState& ctx, const XML_Document_Node& e, GFFWriter::StructHandle* s);
void HandleAttribute(WalkState& ctx, const XML_Document_Node& e, GFFWriter::StructHandle* s);
void HandleExport(WalkState& ctx, const XML_Document_Node& e, GFFWriter::StructHandle* s);
// The controller type code of "ControllerType" and the object node variable type of "TagName"
// (0xFFFFFFFF, after a warning, for an unknown value).
uint32_t ControllerTypeCode(std::u16string_view value);
uint32_t ObjectNodeVariableType(std::u16string_view value);

// Scene nodes. The model and mesh hierarchy handlers come in two forms: the full one of the MMH
// file and the name-only one of the PHY file.
void HandleModelHierarchy(WalkState& ctx, const XML_Document_Node& e, GFFWriter::StructHandle* s);
void HandleModelHierarchyName(WalkState& ctx, const XML_Document_Node& e, GFFWriter::StructHandle* s);
void HandleMeshHierarchy(WalkState& ctx, const XML_Document_Node& e, GFFWriter::StructHandle* s);
void HandleMeshHierarchyName(WalkState& ctx, const XML_Document_Node& e, GFFWriter::StructHandle* s);
void HandlePointLight(WalkState& ctx, const XML_Document_Node& e, GFFWriter::StructHandle* s);
void HandleLightHierarchy(WalkState& ctx, const XML_Document_Node& e, GFFWriter::StructHandle* s);
void HandleAmbientLight(WalkState& ctx, const XML_Document_Node& e, GFFWriter::StructHandle* s);
void HandleLightProbe(WalkState& ctx, const XML_Document_Node& e, GFFWriter::StructHandle* s);
void HandleTerrainOrGUI(WalkState& ctx, const XML_Document_Node& e, GFFWriter::StructHandle* s);
void HandleCrust(WalkState& ctx, const XML_Document_Node& e, GFFWriter::StructHandle* s);
void HandleUsePoint(WalkState& ctx, const XML_Document_Node& e, GFFWriter::StructHandle* s);

// Particle emitters.
void HandleEmitter(WalkState& ctx, const XML_Document_Node& e, GFFWriter::StructHandle* s);
void HandleAgeMap(WalkState& ctx, const XML_Document_Node& e, GFFWriter::StructHandle* s);
void HandleAgeMapElement(WalkState& ctx, const XML_Document_Node& e, GFFWriter::StructHandle* s);
void HandleSpawnVolume(WalkState& ctx, const XML_Document_Node& e, GFFWriter::StructHandle* s);
void HandleFlipbook(WalkState& ctx, const XML_Document_Node& e, GFFWriter::StructHandle* s);
void HandleEmitterAttachment(WalkState& ctx, const XML_Document_Node& e, GFFWriter::StructHandle* s);
void HandleData(WalkState& ctx, const XML_Document_Node& e, GFFWriter::StructHandle* s);

// .phy walk
void HandleCollisionObject(WalkState& ctx, const XML_Document_Node& e, GFFWriter::StructHandle* s);
void HandleShape(WalkState& ctx, const XML_Document_Node& e, GFFWriter::StructHandle* s);
void HandleVertexData(WalkState& ctx, const XML_Document_Node& e, GFFWriter::StructHandle* s);
void HandleIndexData(WalkState& ctx, const XML_Document_Node& e, GFFWriter::StructHandle* s);
void HandleJoint(WalkState& ctx, const XML_Document_Node& e, GFFWriter::StructHandle* s);

// .mmh walk (cloth)
void HandleNodeCloth(WalkState& ctx, const XML_Document_Node& e, GFFWriter::StructHandle* s);
void HandleMeshGroup(WalkState& ctx, const XML_Document_Node& e, GFFWriter::StructHandle* s);
void HandleClothAttachment(WalkState& ctx, const XML_Document_Node& e, GFFWriter::StructHandle* s);
void HandleVertexMasses(WalkState& ctx, const XML_Document_Node& e, GFFWriter::StructHandle* s);
void HandleVertexFlags(WalkState& ctx, const XML_Document_Node& e, GFFWriter::StructHandle* s);

// ---- The walks (MmhWalk.cpp) ----------------------------------------------------------------

// The document element's children one at a time (index 0, 1, ...; null after the last), for a
// walk that starts while the document is still being read (ReadXMLDocument's DocumentProgress).
// The document element's own text and children are read only after the last one.
using RootChildren = std::function<const XML_Document_Node*(uint32_t index)>;

// The MMH walk from the document element, which fills the top-level struct of ctx.writer; the
// element's children come from `rootChildren` when it is given.
void WalkMmh(WalkState& ctx, const XML_Document_Node& root, const RootChildren* rootChildren = nullptr);
// The PHY walk: the model's name, the mesh hierarchies leading to collision objects, and the
// collision objects with their shapes and joints. It needs the whole document (a joint's target
// may come after it): `rootChildren` must be null.
void WalkPhy(WalkState& ctx, const XML_Document_Node& root, const RootChildren* rootChildren = nullptr);

} // namespace Kordane::Mmh
