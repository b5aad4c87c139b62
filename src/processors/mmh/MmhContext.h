// What the model-hierarchy walks share with every node handler: the writer of the walk in
// progress, the struct type table, the kind stack, the pending "Data" streams and the mesh and
// physics scratch; the schema-table types; the handler signature.
//
// Ownership: ProcessorMmh.{h,cpp}, MmhWalk*, MmhAttributes.*, MmhSceneNodes.cpp and
// MmhEmitters.cpp hold the processor, the walks, the .mmh schema, the shared attribute readers and
// the scene-node and emitter handlers. MmhScratch.h, MmhPhysicsHandlers.h, MmhPhysics*.cpp,
// MmhJoints.cpp and MmhCloth.cpp hold the .phy schema and the collision, joint and cloth handlers.
#pragma once

#include "geometry/DataNode.h"
#include "gff/GFFSchema.h"
#include "gff/GFFWriter.h"
#include "processors/mmh/MmhScratch.h"
#include "base/VxContainers.h"

#include <cstdint>
#include <span>
#include <string_view>

class XML_Document_Node;

namespace Kordane::Mmh {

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

struct Context;

// A node handler: fills the struct that the walk made for the element. `s` is null for the
// elements walked without a struct ("Data" below "MeshGroup"; "VertexData" and "IndexData" in
// the .phy walk).
using Handler = void (*)(Context& ctx, const XML_Document_Node& element, GFFWriter::StructHandle* s);

struct Context {
    uint32_t platform = 0;       // "PC  ", "PS3 " or "X360"
    GFFWriter* writer = nullptr; // the writer of the walk in progress
    VxDynArray<ElementKind> kindStack; // innermost last
    // Streams of "Data" elements that are not spawn-volume data, in document order; the mesh-group
    // handler takes them (and deletes them); the processor deletes whatever is left.
    VxDynArray<DataNode*> pendingDataNodes;
    MmhScratch scratch; // mesh and physics scratch of the collision, joint and cloth handlers

    // The struct types of the current writer, filled by its schema's definition (GFF::DefineSchema).
    GFF::DefinedTypes definedTypes;
    // Struct type index of the type last defined with `code` on the current writer (the .phy
    // "mshh" replaces the .mmh one); GFF::kNone when there is none.
    uint32_t TypeIndex(uint32_t code) const { return definedTypes.TypeIndex(code); }
};

} // namespace Kordane::Mmh
