// The mesh and physics scratch that the collision, joint and cloth handlers carry from one
// element to the next (collision vertex and index values, cloth vertex masses and flags, ...).
#pragma once

#include "VxContainers.h"

#include <cstdint>

namespace Kordane::Mmh {

struct MmhScratch {
    VxDynArray<float> collisionVertices;
    VxDynArray<uint32_t> collisionIndices;
    VxDynArray<float> clothVertexMasses;
    VxDynArray<uint32_t> clothVertexFlags;
};

} // namespace Kordane::Mmh
