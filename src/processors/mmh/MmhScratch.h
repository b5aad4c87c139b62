// The mesh and physics scratch that the collision, joint and cloth handlers carry from one
// element to the next (collision vertex and index values, cloth vertex masses and flags, the
// cloth's mesh group, ...).
#pragma once

#include "MeshChunk.h"
#include "VxContainers.h"

#include <cstdint>
#include <memory>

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
};

} // namespace Kordane::Mmh
