// The process-wide physics manager: brings the physics SDK and its cooking library up and down
// and cooks triangle, convex and cloth meshes from prototypes into memory streams.
#pragma once

#include "physics/ErrorStream.h"
#include "physics/MemoryFootprint.h"
#include "physics/MemoryStreams.h"
#include "physics/sdk/PhysSdk.h"
#include "physics/PhysicsAllocator.h"
#include "physics/Prototypes.h"
#include "base/VxContainers.h"

#include <cstdint>
#include <mutex>

namespace Physics {

class IPhysicsManager : public Graphics::IMemoryFootprint {
public:
    virtual bool Init(bool connectDebugger, bool createControllers) = 0;
    virtual bool Shutdown() = 0;
    virtual bool CookConvexMesh(ConvexShapePrototype* prototype, MemoryStream* stream) = 0;
    virtual bool CookTriangleMesh(MeshShapePrototype* prototype, MemoryStream* stream) = 0;
    virtual bool CookClothMesh(ClothMeshPrototype* prototype, MemoryStream* stream) = 0;
    virtual void ConnectRemoteDebugger() = 0;
};

class PhysicsManager : public IPhysicsManager {
public:
    // The single manager, made on first use and destroyed at process exit.
    static PhysicsManager& GetInstance();

    PhysicsManager();
    ~PhysicsManager() override;
    PhysicsManager(const PhysicsManager&) = delete;
    PhysicsManager& operator=(const PhysicsManager&) = delete;

    void GetMemoryFootprint(uint32_t& outBytes, uint32_t& outOther) const override;
    // Creates the SDK and initialises cooking; true at once when already initialised.
    bool Init(bool connectDebugger, bool createControllers) override;
    // Releases the SDK (and everything made through it) and closes cooking.
    bool Shutdown() override;
    bool CookConvexMesh(ConvexShapePrototype* prototype, MemoryStream* stream) override;
    bool CookTriangleMesh(MeshShapePrototype* prototype, MemoryStream* stream) override;
    bool CookClothMesh(ClothMeshPrototype* prototype, MemoryStream* stream) override;
    // There is no remote debugger to connect to; the request is logged.
    void ConnectRemoteDebugger() override;

    PhysSdk::PhysicsSdk* GetSdk() const { return m_sdk; }
    PhysSdk::Foundation* GetFoundation() const { return m_foundation; }
    bool IsInitialised() const { return m_initialised; }
    bool WasShutDown() const { return m_wasShutDown; }
    PhysicsAllocator& GetAllocator() { return m_allocator; }
    ErrorStream& GetCookingErrors() { return m_cookingErrors; }

    // The message logged when the SDK cannot be created, by its error code (null: none).
    static const char* SdkCreationMessage(uint32_t code);
    // Creates the SDK with the given version (Init passes the SDK's own).
    bool InitWithVersion(uint32_t version, bool connectDebugger, bool createControllers);

private:
    struct Timer;

    std::recursive_mutex m_lock;
    PhysSdk::Foundation* m_foundation = nullptr;
    PhysSdk::PhysicsSdk* m_sdk = nullptr;
    bool m_wasShutDown = false;
    bool m_initialised = false;
    Timer* m_timer = nullptr;
    ErrorStream m_sdkErrors;
    ErrorStream m_cookingErrors;
    PhysicsAllocator m_allocator;
};

// Cooking target codes by the run's platform code: "PC  " 0, "X360" 1, "PS3 " 2.
constexpr uint32_t kPlatformCodePC = 0x20204350u;   // "PC  "
constexpr uint32_t kPlatformCodePS3 = 0x20335350u;  // "PS3 "
constexpr uint32_t kPlatformCodeX360 = 0x30363358u; // "X360"

// Prepares cooking for one conversion: Init (its result is not checked), then the cooking
// target from the platform code; any other code keeps the target as it was.
void PrepareCooking(uint32_t platformCode);

// Cooks a triangle mesh (or, with convex, the convex hull) from packed xyz floats and 32-bit
// triangle indices, and proves it by the mass of a density-10 body made of it. Returns the
// cooked stream (the caller owns it), or null after "0 mass triangle mesh." / "0 mass convex
// mesh.". heightAxis 0 means no height field.
MemoryStream* CookCollisionMesh(const VxDynArray<float>& vertices, const VxDynArray<uint32_t>& indices, bool convex,
                                uint32_t heightAxis, float heightExtent);

// The mass a density-10 body of the cooked bytes gets (0 when they cannot be loaded).
float CookedMass(const MemoryStream& stream, bool convex);

} // namespace Physics
