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

// Node kinds of element names (ASCII case folded); anything else is kKindNone.
enum NodeKind : int32_t {
    kKindNone = 0,
    kKindModelHierarchy = 1,
    kKindMeshHierarchy = 2,
    kKindPointLight = 3, // "NodePointLight" or "NodeLightHierarchy"
    kKindAmbientLight = 4,
    kKindLightProbe = 5,
    kKindEmitter = 6,
    kKindAgeMap = 7,
    kKindAgeMapElement = 8,
    kKindSpawnVolume = 9,
    kKindFlipbook = 10,
    kKindEmitterAttachments = 11,
    kKindEmitterAttachment = 12,
    kKindTerrain = 13,
    kKindGUI = 14,
    kKindCloth = 15,
    kKindMeshGroup = 16,
    kKindClothAttachments = 17,
    kKindAttachment = 18,
    kKindVertexMasses = 19,
    kKindVertexFlags = 20,
    kKindTranslation = 21,
    kKindRotation = 22,
    kKindAttribute = 23,
    kKindExport = 24,
    kKindBoundingBox = 25,
    kKindData = 26,
    kKindCrustHierarchy = 27,
    kKindUsePoint = 28,
    kKindSnaptoPoint = 29,
};

struct Context;

// A node handler: fills the struct that the walk made for the element. `s` is null for the
// elements walked without a struct ("Data" below "MeshGroup"; "VertexData" and "IndexData" in
// the .phy walk).
using Handler = void (*)(Context& ctx, const XML_Document_Node& element, GFFWriter::StructHandle* s);

struct Context {
    uint32_t platform = 0;       // "PC  ", "PS3 " or "X360"
    GFFWriter* writer = nullptr; // the writer of the walk in progress
    VxDynArray<int32_t> kindStack; // innermost last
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

// The node kind of an element name (ASCII case folded), kKindNone for any other name.
int32_t NodeKindOf(std::u16string_view name);

} // namespace Kordane::Mmh
