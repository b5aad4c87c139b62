/*
 * Runs the single physics manager and the mesh-cooking helpers built on it. Init creates the SDK
 * with the manager's allocator and error streams, then gets the foundation and starts cooking.
 * Shutdown releases them, and the destructor releases anything left. The Cook methods fill an SDK
 * descriptor from a prototype and write the cooked bytes into the stream's write stream.
 * CookCollisionMesh lends the caller's arrays to a prototype and cooks through the singleton. It
 * keeps the result only when CookedMass gets a positive mass from loading it back; without an SDK
 * that mass is 0, and the mesh is refused.
 */
#include "physics/PhysicsManager.h"

#include "base/Utilities.h"
#include "base/VxLog.h"

#include <chrono>
#include <new>

namespace Physics {

namespace {

// Line numbers of the manager's reports.
constexpr int kLineCreateFailed = 95;
constexpr int kLineDebugger = 130;
constexpr int kLineCookTriangle = 170;
constexpr int kLineCookConvex = 190;
constexpr int kLineCookClothUsed = 215;
constexpr int kLineCookCloth = 218;
constexpr int kLineNotShutDown = 60;
// Lines of the collision-mesh reports, which belong to the model-hierarchy processor.
constexpr int kLineAllocateStream = 3092;
constexpr int kLineZeroMassConvex = 3126;
constexpr int kLineZeroMassTriangle = 3166;

// Density given to the test body; a mass at or below kMassTestMinimum, or a NaN mass, counts as a
// failed cook.
constexpr float kMassTestDensity = 10.0f;
constexpr float kMassTestMinimum = 0.0001f;

} // namespace

// Holds only the construction time; the manager owns it through a raw pointer and deletes it in
// the destructor.
struct PhysicsManager::Timer {
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
};

PhysicsManager& PhysicsManager::GetInstance()
{
    // A function-local static, so it is built once, on the first call, even when several threads
    // call at the same time.
    static PhysicsManager instance;
    return instance;
}

PhysicsManager::PhysicsManager() : m_timer(new Timer()) {}

PhysicsManager::~PhysicsManager()
{
    delete m_timer;
    // The report needs a non-null Utilities::Instance; without one, a missing Shutdown passes
    // without a message.
    if (!m_wasShutDown && Utilities::Instance())
        Log(u"PhysicsManager", kLineNotShutDown, LOG_ERROR, "Physics manager was not shutdown in shutdown appropriately");
    // Nothing of this manager's may outlive its allocator and error sinks.
    if (m_sdk) PhysSdk::ReleasePhysicsSdk(m_sdk);
    // Cooking is closed only if Init finished; Shutdown clears m_initialised, so cooking is not
    // closed a second time here.
    if (m_initialised) PhysSdk::CloseCooking();
}

void PhysicsManager::GetMemoryFootprint(uint32_t& outBytes, uint32_t& outOther) const
{
    // Only the object itself is counted; blocks held through the allocator and the SDK are not
    // included.
    outBytes = static_cast<uint32_t>(sizeof(PhysicsManager));
    outOther = 0;
}

const char* PhysicsManager::SdkCreationMessage(uint32_t code)
{
    // Codes outside 1 to 6, including 0, give null, and Init then fails without a log line.
    switch (code) {
    case 1: return "Unable to find the PhysX libraries. The PhysX drivers are not installed correctly.";
    case 2: return "The application supplied a version number that does not match with the libraries.";
    case 3: return "The supplied SDK descriptor is invalid.";
    case 4: return "A PhysX card was found, but there are problems when communicating with the card.";
    case 5: return "A PhysX card was found, but it did not reset (or initialize) properly.";
    case 6: return "A PhysX card was found, but it is already in use by another application.";
    default: return nullptr;
    }
}

bool PhysicsManager::Init(bool connectDebugger, bool createControllers)
{
    return InitWithVersion(PhysSdk::kSdkVersion, connectDebugger, createControllers);
}

bool PhysicsManager::InitWithVersion(uint32_t version, bool connectDebugger, bool createControllers)
{
    // Once initialised, later calls return at once, so their version, debugger and controller
    // arguments are ignored.
    if (m_initialised) return true;
    PhysSdk::SdkDesc desc;
    desc.hardwarePageSize = 65536;
    desc.hardwareMaxPages = 256;
    desc.hardwareConvexMax = 2048;
    desc.flags = 1;
    uint32_t error = 0;
    PhysSdk::PhysicsSdk* sdk = PhysSdk::CreatePhysicsSdk(version, &m_allocator, &m_sdkErrors, desc, &error);
    // On failure m_sdk is left as it was, so an SDK from an earlier attempt stays until the next
    // success or Shutdown.
    if (!sdk) {
        if (const char* message = SdkCreationMessage(error))
            Log(u"PhysicsManager", kLineCreateFailed, LOG_ERROR, "%hs", message);
        return false;
    }
    // An SDK left over from a failed Init goes now; a released one was cleared by Shutdown.
    if (m_sdk) PhysSdk::ReleasePhysicsSdk(m_sdk);
    m_sdk = sdk;
    m_sdk->SetParameter(1, 0.05f);
    m_sdk->SetParameter(39, 1.0f);
    m_foundation = PhysSdk::GetFoundationSdk();
    if (connectDebugger) ConnectRemoteDebugger();
    // Returning here leaves m_sdk set and m_initialised false, so the next Init creates a fresh
    // SDK and releases this one.
    if (!m_foundation) return false;
    if (!PhysSdk::InitCooking(&m_allocator, &m_cookingErrors)) return false;
    // createControllers: the character-controller manager belongs to the engine runtime.
    (void)createControllers;
    m_initialised = true;
    return true;
}

bool PhysicsManager::Shutdown()
{
    // Cleared first, so a later Init builds everything again instead of returning at once.
    m_initialised = false;
    if (m_sdk) {
        PhysSdk::ReleasePhysicsSdk(m_sdk);
        // Cleared, so that nothing can reach the released SDK.
        m_sdk = nullptr;
    }
    // Called even when Init never succeeded.
    PhysSdk::CloseCooking();
    m_wasShutDown = true;
    return true;
}

void PhysicsManager::ConnectRemoteDebugger()
{
    // Only logs; no connection is attempted.
    Log(u"PhysicsManager", kLineDebugger, LOG_PHYSICS, "No remote debugger on localhost:5425 to connect to");
}

namespace {

// The fields every cooking descriptor shares: counts, strides, the borrowed blocks and their
// sizes (0 in a prototype means unknown: the counts are then trusted).
template <typename Prototype>
void FillMeshFields(const Prototype& prototype, PhysSdk::MeshDesc& desc)
{
    desc.numVertices = prototype.vertexCount;
    desc.numTriangles = prototype.triangleCount;
    desc.pointStrideBytes = prototype.vertexStride;
    // Three indices per triangle: 4-byte indices give a 12-byte stride, and 2-byte indices give 6.
    desc.triangleStrideBytes = 3 * prototype.indexSize;
    desc.points = prototype.vertices;
    desc.triangles = prototype.indices;
    desc.flags = prototype.meshFlags;
    // A block size of 0 in the prototype becomes kUnknownSize, which tells cooking to trust the
    // counts.
    desc.pointsBytes = prototype.vertexBytes ? prototype.vertexBytes : PhysSdk::kUnknownSize;
    desc.trianglesBytes = prototype.indexBytes ? prototype.indexBytes : PhysSdk::kUnknownSize;
}

} // namespace

bool PhysicsManager::CookTriangleMesh(MeshShapePrototype* prototype, MemoryStream* stream)
{
    bool ok = false;
    // A missing prototype, stream or write stream skips cooking and goes on to the failure log.
    if (prototype && stream && stream->GetWriteStream()) {
        PhysSdk::TriangleMeshDesc desc;
        FillMeshFields(*prototype, desc);
        desc.materialIndexStride = 0;
        desc.materialIndices = nullptr;
        // Only heightAxis picks the vertical axis; hasHeightField is not read here.
        switch (prototype->heightAxis) {
        case 1: desc.heightFieldVerticalAxis = PhysSdk::kHeightFieldX; break;
        case 2: desc.heightFieldVerticalAxis = PhysSdk::kHeightFieldY; break;
        case 3: desc.heightFieldVerticalAxis = PhysSdk::kHeightFieldZ; break;
        default: desc.heightFieldVerticalAxis = PhysSdk::kHeightFieldNone; break;
        }
        desc.heightFieldVerticalExtent = prototype->heightExtent;
        desc.pmap = nullptr;
        desc.convexEdgeThreshold = 0.001f;
        ok = PhysSdk::CookTriangleMesh(desc, *stream->GetWriteStream());
    }
    if (!ok) Log(u"PhysicsManager", kLineCookTriangle, LOG_ERROR, "Failed to cook the triangle mesh");
    return ok;
}

bool PhysicsManager::CookConvexMesh(ConvexShapePrototype* prototype, MemoryStream* stream)
{
    bool ok = false;
    if (prototype && stream && stream->GetWriteStream()) {
        PhysSdk::ConvexMeshDesc desc;
        FillMeshFields(*prototype, desc);
        ok = PhysSdk::CookConvexMesh(desc, *stream->GetWriteStream());
    }
    if (!ok) Log(u"PhysicsManager", kLineCookConvex, LOG_ERROR, "Failed to cook the convex mesh");
    return ok;
}

bool PhysicsManager::CookClothMesh(ClothMeshPrototype* prototype, MemoryStream* stream)
{
    bool ok = false;
    if (prototype && stream && stream->GetWriteStream()) {
        PhysSdk::ClothMeshDesc desc;
        FillMeshFields(*prototype, desc);
        desc.vertexMassStrideBytes = prototype->vertexMassStride;
        desc.vertexFlagStrideBytes = prototype->vertexFlagStride;
        desc.vertexMasses = prototype->vertexMasses;
        desc.vertexFlags = prototype->vertexFlags;
        desc.vertexMassesBytes = prototype->vertexMassBytes ? prototype->vertexMassBytes : PhysSdk::kUnknownSize;
        desc.vertexFlagsBytes = prototype->vertexFlagBytes ? prototype->vertexFlagBytes : PhysSdk::kUnknownSize;
        ok = PhysSdk::CookClothMesh(desc, *stream->GetWriteStream());
    }
    // Logged even after a failed cook, so the size is whatever the stream already holds; a null
    // stream reports 0.
    const uint32_t used = stream ? stream->GetSize() : 0;
    Log(u"PhysicsManager", kLineCookClothUsed, LOG_PHYSICS, "CookClothMesh used [%0.2f] kB", double(used) / 1024.0);
    if (!ok) Log(u"PhysicsManager", kLineCookCloth, LOG_ERROR, "Failed to cook the cloth mesh");
    return ok;
}

void PrepareCooking(uint32_t platformCode)
{
    PhysicsManager::GetInstance().Init(false, false);
    // Starts from the current parameters, so only the target changes, and an unknown code leaves
    // every parameter as it was.
    PhysSdk::CookingParams params = PhysSdk::GetCookingParams();
    switch (platformCode) {
    case kPlatformCodePC: params.targetPlatform = PhysSdk::kTargetPC; break;
    case kPlatformCodeX360: params.targetPlatform = PhysSdk::kTargetXenon; break;
    case kPlatformCodePS3: params.targetPlatform = PhysSdk::kTargetPlaystation3; break;
    default: break;
    }
    PhysSdk::SetCookingParams(params);
}

float CookedMass(const MemoryStream& stream, bool convex)
{
    PhysSdk::PhysicsSdk* sdk = PhysicsManager::GetInstance().GetSdk();
    // A failed cook leaves no bytes: nothing to load, no mass (a read stream over nothing
    // would be an assertion).
    if (!sdk || stream.GetSize() == 0) return 0.0f;
    const MemoryReadStream read = CreateReadStream(stream);
    PhysSdk::ShapeDesc shape;
    if (convex) {
        shape.type = PhysSdk::kShapeConvex;
        shape.convexMesh = sdk->CreateConvexMesh(read);
        if (!shape.convexMesh) return 0.0f;
    } else {
        shape.type = PhysSdk::kShapeTriangleMesh;
        shape.triangleMesh = sdk->CreateTriangleMesh(read);
        if (!shape.triangleMesh) return 0.0f;
    }
    // A temporary scene exists only to turn the mesh into a body whose mass the SDK computes from
    // the shape and the density.
    PhysSdk::Scene* scene = sdk->CreateScene(PhysSdk::SceneDesc());
    PhysSdk::BodyDesc body;
    PhysSdk::ActorDesc actor;
    actor.shapes.push_back(&shape);
    actor.body = &body;
    actor.density = kMassTestDensity;
    // A failed scene or actor gives mass 0, which the caller treats as a bad cook.
    PhysSdk::Actor* made = scene ? scene->CreateActor(actor) : nullptr;
    const float mass = made ? made->GetMass() : 0.0f;
    // The test's objects are not kept: a level's meshes would otherwise stay loaded, each as
    // large as its cooked block, until the SDK goes.
    if (scene) sdk->ReleaseScene(scene);
    // The meshes are released after the scene, whose actor's shape refers to them.
    if (convex) sdk->ReleaseConvexMesh(shape.convexMesh);
    else sdk->ReleaseTriangleMesh(shape.triangleMesh);
    return mass;
}

MemoryStream* CookCollisionMesh(const VxDynArray<float>& vertices, const VxDynArray<uint32_t>& indices, bool convex,
                                uint32_t heightAxis, float heightExtent)
{
    // Uses nothrow new, so a failed allocation logs a message and returns null instead of
    // throwing.
    MemoryStream* stream = new (std::nothrow) MemoryStream();
    if (!stream) {
        Log(u"ProcessorMmh", kLineAllocateStream, LOG_ERROR, "Couldn't allocate MemoryStream");
        return nullptr;
    }
    PhysicsManager& manager = PhysicsManager::GetInstance();
    // Both prototypes are built but only the chosen one is filled; the other keeps null pointers,
    // so its destructor frees nothing.
    ConvexShapePrototype convexPrototype;
    MeshShapePrototype meshPrototype;
    CollisionShapePrototype& prototype =
        convex ? static_cast<CollisionShapePrototype&>(convexPrototype) : static_cast<CollisionShapePrototype&>(meshPrototype);
    // Three floats per vertex and three indices per triangle: 9 floats and 6 indices give 3
    // vertices and 2 triangles, and any remainder is dropped.
    prototype.vertexCount = vertices.Size() / 3;
    prototype.triangleCount = indices.Size() / 3;
    prototype.vertexStride = 12;
    prototype.indexSize = 4;
    prototype.vertices = const_cast<float*>(vertices.Data());
    prototype.indices = const_cast<uint32_t*>(indices.Data());
    // Exact byte sizes let cooking reject counts that the arrays cannot hold.
    prototype.vertexBytes = size_t(vertices.Size()) * sizeof(float);
    prototype.indexBytes = size_t(indices.Size()) * sizeof(uint32_t);
    if (!convex && heightAxis != 0) {
        meshPrototype.hasHeightField = true;
        meshPrototype.heightExtent = heightExtent;
        meshPrototype.heightAxis = heightAxis;
    }
    // The cook's own result is not used: the mass test decides.
    if (convex) manager.CookConvexMesh(&convexPrototype, stream);
    else manager.CookTriangleMesh(&meshPrototype, stream);
    // The arrays belong to the caller; clearing the pointers keeps the prototype's destructor from
    // passing them to std::free.
    prototype.vertices = nullptr;
    prototype.indices = nullptr;

    const float mass = CookedMass(*stream, convex);
    // Written as a negated comparison, so a NaN mass is refused as well.
    if (!(mass > kMassTestMinimum)) {
        if (convex) Log(u"ProcessorMmh", kLineZeroMassConvex, LOG_ERROR, "0 mass convex mesh.");
        else Log(u"ProcessorMmh", kLineZeroMassTriangle, LOG_ERROR, "0 mass triangle mesh.");
        // The stream is deleted on refusal; only a stream that passes goes to the caller.
        delete stream;
        return nullptr;
    }
    return stream;
}

} // namespace Physics
