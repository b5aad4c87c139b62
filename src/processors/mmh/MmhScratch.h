// The mesh and physics scratch that the collision, joint and cloth handlers carry from one
// element to the next (collision vertex and index values, cloth vertex masses and flags, the
// cloth's mesh group, ...).
#pragma once

#include "geometry/MeshChunk.h"
#include "base/VxContainers.h"

#include <cstdint>
#include <memory>
#include <string_view>
#include <unordered_set>

class XML_Document_Node;

namespace Kordane::Mmh {

struct MmhScratch {
    // Collision mesh: values of every "VertexData" and "IndexData" met in the .phy walk, three
    // per vertex and three per triangle; emptied only by a mesh or convex shape, so data under
    // a box, sphere or capsule joins the next mesh or convex shape of the walk.
    VxDynArray<float> collisionVertices;
    VxDynArray<uint32_t> collisionIndices;
    bool vertexDataSeen = false; // since the last mesh or convex shape
    bool indexDataSeen = false;
    float shapeVolume = 0.0f;    // volume of the shape being written

    // Cloth: values of every "VertexMasses" and "VertexFlags" element, emptied by a cloth that
    // has a mesh group to cook.
    VxDynArray<float> clothVertexMasses;
    VxDynArray<uint32_t> clothVertexFlags;
    // The mesh group built by the last "MeshGroup" of the walk (null before the first); a
    // "NodeCloth" cooks the most recent one.
    std::unique_ptr<GraphicsStructures::MeshChunk> clothChunk;
    // The cook of clothChunk without masses and flags, done once for every cloth that uses the
    // chunk: the offset of its byte list in the .mmh writer (kNone before the first such cloth),
    // or the failure of that cook. A new mesh group forgets it.
    uint32_t clothCookedList = 0xFFFFFFFFu;
    bool clothCookFailed = false;

    // Spawn volume being walked: the vertices its vertex data stored and the largest index its
    // index data stored (the volume's handler checks them and forgets them).
    uint32_t spawnVertices = 0;
    bool spawnVerticesSeen = false;
    uint32_t spawnLargestIndex = 0;
    bool spawnIndicesSeen = false;

    // Names of the bodies a joint may target (mesh hierarchies and shapes of the document below
    // bodyRoot, which the .phy walk sets), gathered when the first joint needs them. A joint
    // handled outside a walk (no bodyRoot) has nothing to check against.
    const XML_Document_Node* bodyRoot = nullptr;
    std::unordered_set<std::u16string_view> bodyNames;
    bool bodyNamesGathered = false;
};

} // namespace Kordane::Mmh
