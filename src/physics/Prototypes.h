// What to cook: plain descriptions of a triangle mesh, a convex mesh and a cloth mesh.
#pragma once

#include "physics/MemoryFootprint.h"

#include <cstddef>
#include <cstdint>

namespace Physics {

class MemoryStream;

// An engine shape description: a kind and a local pose (translation zero, rotation identity).
class ShapePrototype {
public:
    explicit ShapePrototype(uint32_t kind) : shapeKind(kind) {}
    virtual ~ShapePrototype() = default;

    uint32_t shapeKind;
    float translation[3] = {0.0f, 0.0f, 0.0f};
    float rotation[4] = {0.0f, 0.0f, 0.0f, 1.0f};
};

// Shared by the mesh and convex prototypes. The prototype owns vertices, indices and cooked
// (freed with std::free and deleted); a user who lends its own arrays sets the pointers back
// to null before the prototype goes. vertexBytes and indexBytes give the sizes of the two
// blocks; 0 means unknown (the counts are then trusted).
class CollisionShapePrototype : public ShapePrototype {
public:
    explicit CollisionShapePrototype(uint32_t kind) : ShapePrototype(kind) {}
    ~CollisionShapePrototype() override;
    CollisionShapePrototype(const CollisionShapePrototype&) = delete;
    CollisionShapePrototype& operator=(const CollisionShapePrototype&) = delete;

    uint32_t vertexCount = 0;
    uint32_t triangleCount = 0;
    uint32_t vertexStride = 12;
    uint32_t indexSize = 4;       // 4 or 2; the triangle stride is three times this
    uint32_t meshFlags = 0;
    void* vertices = nullptr;
    void* indices = nullptr;
    MemoryStream* cooked = nullptr;
    uint32_t reserved = 0;
    size_t vertexBytes = 0;
    size_t indexBytes = 0;
};

class MeshShapePrototype : public CollisionShapePrototype {
public:
    static constexpr uint32_t kKind = 5;
    MeshShapePrototype() : CollisionShapePrototype(kKind) {}

    float heightExtent = 0.0f;
    uint32_t heightAxis = 0;      // 1 X, 2 Y, 3 Z, anything else: not a height field
    bool hasHeightField = false;
};

class ConvexShapePrototype : public CollisionShapePrototype {
public:
    static constexpr uint32_t kKind = 4;
    ConvexShapePrototype() : CollisionShapePrototype(kKind) {}
};

// A cloth mesh to cook; it owns nothing. The byte counts (0: unknown, the counts are then
// trusted) let cooking refuse counts that the blocks cannot hold.
class ClothMeshPrototype : public Graphics::IMemoryFootprint {
public:
    void GetMemoryFootprint(uint32_t& outBytes, uint32_t& outOther) const override
    {
        outBytes = 52;
        outOther = 0;
    }

    uint32_t vertexCount = 0;
    uint32_t triangleCount = 0;
    uint32_t vertexStride = 0;
    uint32_t indexSize = 0;
    const void* vertices = nullptr;
    const void* indices = nullptr;
    uint32_t meshFlags = 0;
    uint32_t vertexMassStride = 0;
    uint32_t vertexFlagStride = 0;
    const void* vertexMasses = nullptr;
    const void* vertexFlags = nullptr;
    uint32_t reserved = 0;
    size_t vertexBytes = 0;
    size_t indexBytes = 0;
    size_t vertexMassBytes = 0;
    size_t vertexFlagBytes = 0;
};

} // namespace Physics
