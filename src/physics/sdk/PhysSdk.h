// Our cooking library and the small physics runtime the asset processor needs from it.
//
// The asset processor talks to it through three interfaces that it implements itself (a byte
// stream, a user allocator, an error sink), creates one SDK object per conversion, initialises
// cooking for a target platform, cooks triangle, convex and cloth meshes into a stream, and
// proves a cooked collision mesh by loading it back and weighing a rigid body made of it.
//
// Cooked blocks are written in the byte order of the cooking target (PC little-endian, X360
// and PS3 big-endian); their layout is described in docs/cooked-formats.md. Loading validates
// every count and offset against the bytes the stream holds: damaged data is refused.
//
// Problems with the caller's data (a bad descriptor, indices out of range, coordinates that are
// not finite, damaged cooked bytes) are reported to the error sink with code kErrorDbWarning and
// make the operation fail; they never end the process.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace PhysSdk {

constexpr uint32_t kSdkVersion = 0x02070000u;

// Error codes handed to OutputStream::ReportError.
enum ErrorCode : int {
    kErrorInvalidParameter = 1,
    kErrorInvalidOperation = 2,
    kErrorOutOfMemory = 3,
    kErrorInternal = 4,
    kErrorAssertion = 107,
    kErrorDbInfo = 205,
    kErrorDbWarning = 206,
    kErrorDbPrint = 208,
};

// Why CreatePhysicsSdk gave no SDK.
enum CreateError : uint32_t {
    kCreateOk = 0,
    kCreateNoLibraries = 1,
    kCreateWrongVersion = 2,
    kCreateBadDescriptor = 3,
    kCreateCardCommunication = 4,
    kCreateCardReset = 5,
    kCreateCardInUse = 6,
};

// A byte stream. Reads and stores move whole values in machine order; GetReadableBytes tells
// how many bytes a read may still take (0 for streams that cannot be read), so that loading
// can refuse short data before touching it.
class Stream {
public:
    virtual ~Stream() = default;
    virtual uint8_t ReadByte() const = 0;
    virtual uint16_t ReadWord() const = 0;
    virtual uint32_t ReadDword() const = 0;
    virtual float ReadFloat() const = 0;
    virtual double ReadDouble() const = 0;
    virtual void ReadBuffer(void* destination, uint32_t size) const = 0;
    virtual Stream& StoreByte(uint8_t value) = 0;
    virtual Stream& StoreWord(uint16_t value) = 0;
    virtual Stream& StoreDword(uint32_t value) = 0;
    virtual Stream& StoreFloat(float value) = 0;
    virtual Stream& StoreDouble(double value) = 0;
    virtual Stream& StoreBuffer(const void* source, uint32_t size) = 0;
    virtual uint32_t GetReadableBytes() const = 0;
    // The next `size` bytes where the stream already holds them in memory, taken as a read
    // takes them; null, with nothing taken, for a stream that does not hold them so (loading
    // then reads a copy).
    virtual const uint8_t* ReadInPlace(uint32_t size) const
    {
        (void)size;
        return nullptr;
    }
};

// Memory for the library and its users.
class UserAllocator {
public:
    virtual ~UserAllocator() = default;
    virtual void* MallocDebug(size_t size, const char* file, int line, const char* className, int memoryType) = 0;
    virtual void* MallocDebug(size_t size, const char* file, int line) = 0;
    virtual void* Malloc(size_t size, int memoryType) = 0;
    virtual void* Malloc(size_t size) = 0;
    virtual void* Realloc(void* block, size_t size) = 0;
    virtual void Free(void* block) = 0;
    virtual void Check() = 0;
};

// Where the library reports.
enum AssertResponse : int { kAssertContinue = 0, kAssertIgnore = 1, kAssertBreakpoint = 2 };

class OutputStream {
public:
    virtual ~OutputStream() = default;
    virtual void ReportError(int code, const char* message, const char* file, int line) = 0;
    virtual AssertResponse ReportAssertViolation(const char* message, const char* file, int line) = 0;
    virtual void Print(const char* message) = 0;
};

// The four words the SDK is created with.
struct SdkDesc {
    uint32_t hardwarePageSize = 65536;
    uint32_t hardwareMaxPages = 256;
    uint32_t hardwareConvexMax = 2048;
    uint32_t flags = 1;
};

// Process-wide services; its allocator is the one the first SDK was created with.
class Foundation {
public:
    UserAllocator* GetAllocator() const { return m_allocator; }
    void SetAllocator(UserAllocator* allocator) { m_allocator = allocator; }

private:
    UserAllocator* m_allocator = nullptr;
};

// ---- Cooking -----------------------------------------------------------------------------

enum TargetPlatform : uint32_t { kTargetPC = 0, kTargetXenon = 1, kTargetPlaystation3 = 2 };

// The three words of the cooking parameters.
struct CookingParams {
    uint32_t targetPlatform = kTargetPC;
    float shellThickness = 0.01f; // thickness that gives an open or flat triangle mesh its volume
    uint32_t reserved = 0;
};
static_assert(sizeof(CookingParams) == 12);

constexpr size_t kUnknownSize = SIZE_MAX;

enum HeightFieldAxis : uint32_t { kHeightFieldNone = 0, kHeightFieldX = 1, kHeightFieldY = 2, kHeightFieldZ = 3 };

constexpr uint32_t kClothMeshTearable = 0x100; // mesh flag of a cloth mesh that may tear

// What every mesh to cook has. Points are read as three f32 at the start of every vertex
// (pointStrideBytes apart, at least 12). Triangles are three indices; triangleStrideBytes 6
// means 16-bit indices, 12 means 32-bit indices. Data need not be aligned. Every block comes with its size in bytes; counts
// that would need more bytes than a block has make the cook fail (kUnknownSize: the caller
// vouches for the counts).
struct MeshDesc {
    uint32_t numVertices = 0;
    uint32_t numTriangles = 0;
    uint32_t pointStrideBytes = 0;
    uint32_t triangleStrideBytes = 0;
    const void* points = nullptr;
    const void* triangles = nullptr;
    uint32_t flags = 0;
    size_t pointsBytes = 0;
    size_t trianglesBytes = 0;
};

struct TriangleMeshDesc : MeshDesc {
    uint32_t materialIndexStride = 0;
    const void* materialIndices = nullptr;
    uint32_t heightFieldVerticalAxis = kHeightFieldNone;
    float heightFieldVerticalExtent = 0.0f;
    const void* pmap = nullptr;
    float convexEdgeThreshold = 0.001f;
};

// The hull is computed from the points; triangles, when given, are checked for range only.
struct ConvexMeshDesc : MeshDesc {};

struct ClothMeshDesc : MeshDesc {
    uint32_t vertexMassStrideBytes = 0;
    uint32_t vertexFlagStrideBytes = 0;
    const void* vertexMasses = nullptr;
    const void* vertexFlags = nullptr;
    size_t vertexMassesBytes = 0;
    size_t vertexFlagsBytes = 0;
};

bool InitCooking(UserAllocator* allocator, OutputStream* errors);
void CloseCooking();
bool IsCookingInitialised();
CookingParams GetCookingParams();
bool SetCookingParams(const CookingParams& params);
bool CookTriangleMesh(const TriangleMeshDesc& desc, Stream& stream);
bool CookConvexMesh(const ConvexMeshDesc& desc, Stream& stream);
bool CookClothMesh(const ClothMeshDesc& desc, Stream& stream);

// Qhull's own volume of the convex hull of packed xyz points (option FA), for comparisons.
bool QhullHullVolume(const float* xyz, uint32_t count, double& outVolume);

// ---- Loaded meshes, scenes, actors ----------------------------------------------------------

struct MassProperties {
    float volume = 0.0f;          // volume that gives the mass (mass = density x volume)
    float centreOfMass[3] = {};
    float inertia[6] = {};        // per unit density about the centre: xx yy zz xy xz yz
};

struct TriangleMesh {
    uint32_t platform = 0;
    uint32_t flags = 0;
    uint32_t heightFieldAxis = 0;
    float heightFieldExtent = 0.0f;
    float convexEdgeThreshold = 0.0f;
    bool closed = false;
    float area = 0.0f;
    float enclosedVolume = 0.0f;
    MassProperties mass;
    float bounds[6] = {};
    std::vector<float> vertices;      // xyz
    std::vector<uint32_t> triangles;  // three per triangle
    std::vector<uint32_t> triangleOrder;
    struct Node {
        float bounds[6];
        uint32_t first; // internal (count 0): children first and first + 1; leaf: triangleOrder[first..]
        uint32_t count;
    };
    std::vector<Node> nodes;
};

struct ConvexMesh {
    uint32_t platform = 0;
    uint32_t flags = 0;
    MassProperties mass;
    float bounds[6] = {};
    std::vector<float> vertices;  // xyz
    struct Face {
        float plane[4];   // outward normal and d: n.x + d = 0 on the face
        uint32_t first;   // into faceIndices
        uint32_t count;
    };
    std::vector<Face> faces;
    std::vector<uint32_t> faceIndices;
};

struct ClothMesh {
    uint32_t platform = 0;
    uint32_t flags = 0;
    std::vector<float> vertices;   // welded xyz
    std::vector<uint32_t> remap;   // welded vertex of every source vertex
    std::vector<uint32_t> triangles;
    std::vector<float> masses;     // empty, or one per welded vertex
    std::vector<uint32_t> vertexFlags;
    struct Edge {
        uint32_t a, b;
        float restLength;
    };
    std::vector<Edge> stretchEdges;
    std::vector<Edge> bendEdges;
};

// Parse cooked bytes held in memory; false (with outError naming the fault) on any damage.
bool LoadTriangleMesh(const uint8_t* bytes, size_t size, TriangleMesh& outMesh, const char*& outError);
bool LoadConvexMesh(const uint8_t* bytes, size_t size, ConvexMesh& outMesh, const char*& outError);
bool LoadClothMesh(const uint8_t* bytes, size_t size, ClothMesh& outMesh, const char*& outError);

enum ShapeType : uint32_t { kShapeConvex = 5, kShapeTriangleMesh = 6 };

struct ShapeDesc {
    ShapeType type = kShapeConvex;
    const ConvexMesh* convexMesh = nullptr;
    const TriangleMesh* triangleMesh = nullptr;
    float density = 1.0f; // per shape; the actor's density, when given, wins
};

struct BodyDesc {
    float mass = 0.0f; // 0: computed from the shapes and the density
};

struct ActorDesc {
    std::vector<const ShapeDesc*> shapes;
    const BodyDesc* body = nullptr;
    float density = 0.0f;
};

class Actor {
public:
    explicit Actor(float mass) : m_mass(mass) {}
    float GetMass() const { return m_mass; }

private:
    float m_mass;
};

struct SceneDesc {
    float gravity[3] = {0.0f, 0.0f, 0.0f};
};

class Scene {
public:
    // Null when the descriptor holds no shape or a shape without its mesh.
    Actor* CreateActor(const ActorDesc& desc);
    uint32_t GetActorCount() const { return static_cast<uint32_t>(m_actors.size()); }

private:
    std::vector<std::unique_ptr<Actor>> m_actors;
};

class PhysicsSdk {
public:
    PhysicsSdk(UserAllocator* allocator, OutputStream* errors, const SdkDesc& desc);
    ~PhysicsSdk();

    bool SetParameter(uint32_t parameter, float value);
    float GetParameter(uint32_t parameter) const;

    // Load cooked bytes from the stream (exactly the block's size is read); null and a
    // report when the bytes are not a sound block of that kind.
    TriangleMesh* CreateTriangleMesh(const Stream& stream);
    ConvexMesh* CreateConvexMesh(const Stream& stream);
    ClothMesh* CreateClothMesh(const Stream& stream);
    Scene* CreateScene(const SceneDesc& desc);
    // Each frees one object made by this SDK (and, for a scene, its actors); anything else is
    // left alone.
    void ReleaseTriangleMesh(const TriangleMesh* mesh);
    void ReleaseConvexMesh(const ConvexMesh* mesh);
    void ReleaseScene(const Scene* scene);

    OutputStream* GetErrors() const { return m_errors; }
    UserAllocator* GetAllocator() const { return m_allocator; }
    const SdkDesc& GetDesc() const { return m_desc; }
    uint32_t GetObjectCount() const;

    static constexpr uint32_t kParameterCount = 64;

private:
    // The block's bytes: where the stream holds them, or else copied into outCopy.
    bool ReadBlock(const Stream& stream, const char* kind, std::vector<uint8_t>& outCopy, const uint8_t*& outBytes,
                   uint32_t& outSize);
    // A mesh of one kind from its cooked block, kept in `meshes`; a block the loader refuses is
    // reported at `line` with the loader's reason.
    template <typename Mesh>
    Mesh* CreateMesh(const Stream& stream, const char* kind,
                     bool (*load)(const uint8_t*, size_t, Mesh&, const char*&),
                     std::vector<std::unique_ptr<Mesh>>& meshes, int line);

    UserAllocator* m_allocator;
    OutputStream* m_errors;
    SdkDesc m_desc;
    float m_parameters[kParameterCount] = {};
    std::vector<std::unique_ptr<TriangleMesh>> m_triangleMeshes;
    std::vector<std::unique_ptr<ConvexMesh>> m_convexMeshes;
    std::vector<std::unique_ptr<ClothMesh>> m_clothMeshes;
    std::vector<std::unique_ptr<Scene>> m_scenes;
};

// Null with *outError set (when given) on failure.
PhysicsSdk* CreatePhysicsSdk(uint32_t version, UserAllocator* allocator, OutputStream* errors, const SdkDesc& desc,
                             uint32_t* outError);
// Releases an SDK and everything created through it.
void ReleasePhysicsSdk(PhysicsSdk* sdk);
// Null before the first SDK was created.
Foundation* GetFoundationSdk();
// Number of SDK objects created so far in this process (diagnostics).
uint32_t GetSdkCreationCount();

} // namespace PhysSdk
