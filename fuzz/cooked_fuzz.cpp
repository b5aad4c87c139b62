// Fuzzes cooked physics blocks through the SDK's loading entry points (a read stream over the
// bytes, as the mass test reads them): triangle, convex and cloth meshes, then the mass of a
// body made of each mesh that loads. Damaged bytes must be refused without reading past them.
#include "physics/ErrorStream.h"
#include "physics/MemoryStreams.h"
#include "physics/sdk/PhysSdk.h"
#include "physics/PhysicsAllocator.h"
#include "base/Utilities.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Physics::PhysicsAllocator allocator;
    static Physics::ErrorStream errors;
    static const bool up = (Utilities::Create().SetNoDialogs(true), true);
    (void)up;
    // A read stream over nothing is an assertion by design; blocks bigger than 4 GB cannot be.
    if (size == 0 || size > UINT32_MAX) return 0;

    // A fresh SDK per input keeps the meshes of one input from piling up.
    PhysSdk::PhysicsSdk* sdk =
        PhysSdk::CreatePhysicsSdk(PhysSdk::kSdkVersion, &allocator, &errors, PhysSdk::SdkDesc(), nullptr);
    if (!sdk) return 0;
    PhysSdk::Scene* scene = sdk->CreateScene(PhysSdk::SceneDesc());
    for (int kind = 0; kind < 3; ++kind) {
        const Physics::MemoryReadStream stream(data, static_cast<uint32_t>(size));
        PhysSdk::ShapeDesc shape;
        if (kind == 0) {
            shape.type = PhysSdk::kShapeTriangleMesh;
            shape.triangleMesh = sdk->CreateTriangleMesh(stream);
            if (!shape.triangleMesh) continue;
        } else if (kind == 1) {
            shape.type = PhysSdk::kShapeConvex;
            shape.convexMesh = sdk->CreateConvexMesh(stream);
            if (!shape.convexMesh) continue;
        } else {
            sdk->CreateClothMesh(stream);
            continue;
        }
        PhysSdk::ActorDesc actor;
        actor.shapes.push_back(&shape);
        actor.density = 10.0f;
        if (PhysSdk::Actor* a = scene->CreateActor(actor)) (void)a->GetMass();
    }
    PhysSdk::ReleasePhysicsSdk(sdk);
    return 0;
}
