// SDK creation, cooking state, loading cooked blocks, scenes and actors.
#include "physics/sdk/SdkInternal.h"

#include <cstdio>
#include <system_error>
#include <utility>

// The lines the log names for this file's reports: fixed numbers, so that an edit elsewhere in the
// file never changes what the log says.
constexpr int kLineNoVertices = 68;
constexpr int kLineVertexStrideBelowBytes = 72;
constexpr int kLineVerticesNeedBytesGiven = 78;
constexpr int kLineNoTriangles = 84;
constexpr int kLineTriangleStrideNeitherBit = 89;
constexpr int kLineTrianglesNeedBytesIndices = 96;
constexpr int kLineVertexHasCoordinateThat = 106;
constexpr int kLineVertexIndexTriangleBeyond = 114;
constexpr int kLineCookedBlockDoesMatch = 204;
constexpr int kLineCookedBlockWouldExceed = 208;
constexpr int kLineCookingParametersRefusedTarget = 246;
constexpr int kLineBytesTooFewCooked = 317;
constexpr int kLineBlockSizeDoesFit = 331;

namespace PhysSdk {
namespace Detail {

// Formats the message into a fixed 512-byte buffer, so vsnprintf cuts longer text short while
// still ending it with a terminator. With no sink the report is dropped before any formatting, so
// callers may pass a null error sink freely.
void Report(OutputStream* sink, int code, const char* file, int line, const char* format, ...)
{
    if (!sink) return;
    char message[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    sink->ReportError(code, message, file, line);
}

// A function-local static is built on first use, and every cooking call shares this one state.
// Params, thread count and the error sink persist across InitCooking/CloseCooking pairs unless
// reset here.
CookingState& Cooking()
{
    static CookingState state;
    return state;
}

// Joins a thread still running, because destroying a joinable std::thread ends the process.
Helper::~Helper()
{
    if (m_thread.joinable()) m_thread.join();
}

// Work that throws on its own thread is kept in m_error and surfaces only from Wait. Work run
// inline, when ownThread is false or no thread could be started, throws straight out of Run.
void Helper::Run(std::function<void()> work, bool ownThread)
{
    m_work = std::move(work);
    m_error = nullptr;
    if (ownThread) {
        try {
            // The lambda captures this, so the Helper must outlive the thread; Wait or the
            // destructor joins it.
            m_thread = std::thread([this] {
                try {
                    m_work();
                } catch (...) {
                    m_error = std::current_exception();
                }
            });
            return;
        } catch (const std::system_error&) {
            // No thread to be had: the work is done here.
        }
    }
    m_work();
}

void Helper::Wait()
{
    if (m_thread.joinable()) m_thread.join();
    // exchange clears the stored error before rethrowing, so a second Wait does not throw it
    // again.
    if (m_error) std::rethrow_exception(std::exchange(m_error, nullptr));
}

// A configured count of 0 means one thread per hardware thread. hardware_concurrency may itself
// report 0, and then 1 is used.
unsigned CookThreads()
{
    const unsigned threads = Cooking().threads;
    if (threads != 0) return threads;
    const unsigned machine = std::thread::hardware_concurrency();
    return machine != 0 ? machine : 1;
}

bool BlockReader::Header(const char kind[4], uint32_t& outPlatform, const char*& outError)
{
    // Checked before any read, so the kind, platform, version and size words below never run past
    // m_bytes.
    if (m_size < kHeaderSize) {
        outError = "shorter than a block header";
        return false;
    }
    if (std::memcmp(m_bytes, kind, 4) != 0) {
        outError = "not a block of this kind";
        return false;
    }
    // The platform word at offset 4 is read twice, once in each byte order, resetting m_offset
    // before the second read.
    m_offset = 4;
    // The platform word tells the byte order: 0 read little-endian is PC, 1 or 2 read
    // big-endian are the consoles.
    const uint32_t little = U32();
    m_offset = 4;
    m_bigEndian = true;
    const uint32_t big = U32();
    // A PC block's platform word is all zero, and zero reads the same in either order. Console
    // values 1 or 2 only match when read big-endian, where the little-endian reading would be
    // 0x01000000 or 0x02000000.
    if (little == kTargetPC) {
        m_bigEndian = false;
        outPlatform = kTargetPC;
    } else if (big == kTargetXenon || big == kTargetPlaystation3) {
        outPlatform = big;
    } else {
        outError = "unknown target platform";
        return false;
    }
    // m_bigEndian is now settled, so the version word at offset 8 and the size word at 12 are read
    // in the block's own order.
    if (U32() != kFormatVersion) {
        outError = "unknown format version";
        return false;
    }
    const uint32_t blockSize = U32();
    // The size must equal the bytes given exactly; trailing or missing bytes both refuse the
    // block.
    if (blockSize != m_size) {
        outError = "block size does not match the bytes";
        return false;
    }
    return true;
}

// Checks run cheapest first: counts and byte sizes before any point is read, so Point and Index
// below never read past the caller's blocks.
bool MeshInput::Check(OutputStream* sink, const char* what, bool trianglesRequired) const
{
    static const char* kFile = "Sdk.cpp";
    // numVertices is known non-zero from here on, which keeps numVertices - 1 below from wrapping.
    if (numVertices == 0 || !points) {
        Report(sink, kErrorDbWarning, kFile, kLineNoVertices, "%s: no vertices", what);
        return false;
    }
    if (pointStride < 12) {
        Report(sink, kErrorDbWarning, kFile, kLineVertexStrideBelowBytes, "%s: vertex stride %u is below 12 bytes", what, pointStride);
        return false;
    }
    // The last vertex needs only its 12 bytes of position.
    const uint64_t pointBytes = uint64_t(numVertices - 1) * pointStride + 12;
    // Example: 3 vertices at stride 16 need 2*16 + 12 = 44 bytes, not 48. The 64-bit product
    // cannot overflow for any 32-bit count and stride.
    if (pointBytes > pointsBytes) {
        Report(sink, kErrorDbWarning, kFile, kLineVerticesNeedBytesGiven, "%s: %u vertices need %llu bytes, %llu given", what,
               numVertices, static_cast<unsigned long long>(pointBytes), static_cast<unsigned long long>(pointsBytes));
        return false;
    }
    // Convex meshes may pass trianglesRequired false and give no triangles, and then the stride
    // and index block are not looked at.
    if (numTriangles == 0) {
        if (trianglesRequired) {
            Report(sink, kErrorDbWarning, kFile, kLineNoTriangles, "%s: no triangles", what);
            return false;
        }
    } else {
        if (triangleStride != 6 && triangleStride != 12) {
            Report(sink, kErrorDbWarning, kFile, kLineTriangleStrideNeitherBit,
                   "%s: triangle stride %u is neither 6 (16-bit indices) nor 12 (32-bit indices)", what,
                   triangleStride);
            return false;
        }
        // Example: 10 triangles of 16-bit indices (stride 6) need 60 bytes.
        const uint64_t indexBytes = uint64_t(numTriangles) * triangleStride;
        if (!triangles || indexBytes > trianglesBytes) {
            Report(sink, kErrorDbWarning, kFile, kLineTrianglesNeedBytesIndices, "%s: %u triangles need %llu bytes of indices, %llu given",
                   what, numTriangles, static_cast<unsigned long long>(indexBytes),
                   static_cast<unsigned long long>(triangles ? trianglesBytes : 0));
            return false;
        }
    }
    // NaN and infinities are both refused, and the first bad vertex is named.
    for (uint32_t i = 0; i < numVertices; ++i) {
        float p[3];
        Point(i, p);
        if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2])) {
            Report(sink, kErrorDbWarning, kFile, kLineVertexHasCoordinateThat, "%s: vertex %u has a coordinate that is not finite", what, i);
            return false;
        }
    }
    // Each of the three indices of every triangle must name an existing vertex; 16-bit and 32-bit
    // indices are both read through Index.
    for (uint32_t t = 0; t < numTriangles; ++t)
        for (uint32_t c = 0; c < 3; ++c) {
            const uint32_t index = Index(t, c);
            if (index >= numVertices) {
                Report(sink, kErrorDbWarning, kFile, kLineVertexIndexTriangleBeyond,
                       "%s: vertex index %u of triangle %u is beyond the vertex list (size: %u)", what, index, t,
                       numVertices);
                return false;
            }
        }
    return true;
}

// Adds one piece's signed amount (volume or area), its first moment amount*s/firstDivisor with s
// the corner sum, and its second moment amount/secondDivisor*(a a^T + b b^T + c c^T + s s^T). All
// are taken relative to the reference point.
void MassIntegrator::AddPiece(double amount, double firstDivisor, double secondDivisor, const double a[3],
                              const double b[3], const double c[3])
{
    const double s[3] = {a[0] + b[0] + c[0], a[1] + b[1] + c[1], a[2] + b[2] + c[2]};
    m_amount += amount;
    for (int i = 0; i < 3; ++i) m_first[i] += amount * s[i] / firstDivisor;
    const double k = amount / secondDivisor;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            m_second[i][j] += k * (a[i] * a[j] + b[i] * b[j] + c[i] * c[j] + s[i] * s[j]);
}

void MassIntegrator::AddTetrahedron(const float fa[3], const float fb[3], const float fc[3])
{
    double a[3], b[3], c[3];
    Relative(fa, a);
    Relative(fb, b);
    Relative(fc, c);
    // det is the scalar triple product a.(b x c), whose sign follows the triangle's winding seen
    // from the reference point. Example: a=(1,0,0), b=(0,1,0), c=(0,0,1) give det 1, volume 1/6.
    const double det = a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) +
                       a[2] * (b[0] * c[1] - b[1] * c[0]);
    // A tetrahedron with one corner at the reference point: first moment V/4 s, second moment
    // V/20 (sum of v v^T over the corners + s s^T).
    AddPiece(det / 6.0, 4.0, 20.0, a, b, c);
}

void MassIntegrator::AddTriangleArea(const float fa[3], const float fb[3], const float fc[3])
{
    double a[3], b[3], c[3];
    Relative(fa, a);
    Relative(fb, b);
    Relative(fc, c);
    // |u x v| is twice the triangle's area; the area is always non-negative, so surfaces never
    // cancel.
    const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const double v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    const double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    // A triangle: first moment A/3 s, second moment A/12.
    AddPiece(0.5 * std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]), 3.0, 12.0, a, b, c);
}

void MassIntegrator::Finish(double scale, MassProperties& out) const
{
    // Inward-facing surfaces integrate to negative amounts; the solid is the same.
    const double sign = m_amount < 0.0 ? -1.0 : 1.0;
    // amount is positive from here whenever the total was non-zero; the first and second moments
    // get the same sign so they match it.
    const double amount = m_amount * sign;
    out = MassProperties();
    out.volume = static_cast<float>(amount * scale);
    // A zero total, or NaN, which fails the > test, leaves the centre at the reference point and
    // the inertia zero, avoiding a division by zero.
    if (!(amount > 0.0)) {
        for (int i = 0; i < 3; ++i) out.centreOfMass[i] = static_cast<float>(m_ref[i]);
        return;
    }
    double c[3];
    for (int i = 0; i < 3; ++i) c[i] = m_first[i] * sign / amount;
    double s[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) s[i][j] = (m_second[i][j] * sign - amount * c[i] * c[j]) * scale;
    for (int i = 0; i < 3; ++i) out.centreOfMass[i] = static_cast<float>(m_ref[i] + c[i]);
    // Inertia from the second moment S: Ixx = Syy + Szz, and so on; products of inertia are -Sxy,
    // -Sxz, -Syz, in the xx yy zz xy xz yz order of MassProperties.
    out.inertia[0] = static_cast<float>(s[1][1] + s[2][2]);
    out.inertia[1] = static_cast<float>(s[0][0] + s[2][2]);
    out.inertia[2] = static_cast<float>(s[0][0] + s[1][1]);
    out.inertia[3] = static_cast<float>(-s[0][1]);
    out.inertia[4] = static_cast<float>(-s[0][2]);
    out.inertia[5] = static_cast<float>(-s[1][2]);
}

// outBounds holds min xyz then max xyz. With count 0 all six are 0; otherwise both start at vertex
// 0 and the loop widens them from vertex 1 on.
void Bounds(const float* xyz, size_t count, float outBounds[6])
{
    for (int i = 0; i < 3; ++i) {
        outBounds[i] = count ? xyz[i] : 0.0f;
        outBounds[3 + i] = count ? xyz[i] : 0.0f;
    }
    for (size_t v = 1; v < count; ++v)
        for (int i = 0; i < 3; ++i) {
            const float x = xyz[v * 3 + i];
            if (x < outBounds[i]) outBounds[i] = x;
            if (x > outBounds[3 + i]) outBounds[3 + i] = x;
        }
}

bool StoreBlock(const BlockWriter& writer, Stream& stream, OutputStream* sink, const char* what)
{
    // An incomplete writer, whose bytes differ from the size it announced, is an internal fault,
    // not the caller's. It is reported as kErrorInternal and nothing is stored.
    if (!writer.Complete()) {
        Report(sink, kErrorInternal, "Sdk.cpp", kLineCookedBlockDoesMatch, "%s: the cooked block does not match its size", what);
        return false;
    }
    // StoreBuffer takes a 32-bit size, so larger blocks are refused rather than cut short.
    if (writer.Size() > UINT32_MAX) {
        Report(sink, kErrorDbWarning, "Sdk.cpp", kLineCookedBlockWouldExceed, "%s: the cooked block would exceed 4 GB", what);
        return false;
    }
    stream.StoreBuffer(writer.Data(), static_cast<uint32_t>(writer.Size()));
    return true;
}

} // namespace Detail

using namespace Detail;

// ---- Cooking state ---------------------------------------------------------------------------

bool InitCooking(UserAllocator* allocator, OutputStream* errors)
{
    // Always succeeds, and re-initialising only replaces the allocator and sink; the cooking
    // params set before are kept.
    CookingState& state = Cooking();
    state.allocator = allocator;
    state.errors = errors;
    state.initialised = true;
    return true;
}

void CloseCooking()
{
    CookingState& state = Cooking();
    state.initialised = false;
    state.allocator = nullptr;
    state.errors = nullptr;
}

bool IsCookingInitialised() { return Cooking().initialised; }

CookingParams GetCookingParams() { return Cooking().params; }

bool SetCookingParams(const CookingParams& params)
{
    // targetPlatform above 2 is refused. NaN or infinite thickness fails isfinite, and a negative
    // one is refused too; 0 is allowed. On refusal the params in force are unchanged.
    if (params.targetPlatform > kTargetPlaystation3 || !std::isfinite(params.shellThickness) ||
        params.shellThickness < 0.0f) {
        // Cooking().errors is null when cooking is not initialised, and Report then drops the
        // message.
        Report(Cooking().errors, kErrorDbWarning, "Sdk.cpp", kLineCookingParametersRefusedTarget,
               "cooking parameters refused: target platform %u, shell thickness %g", params.targetPlatform,
               static_cast<double>(params.shellThickness));
        return false;
    }
    Cooking().params = params;
    return true;
}

// ---- SDK objects -----------------------------------------------------------------------------

namespace {
Foundation g_foundation;
bool g_foundationUp = false;
uint32_t g_sdkCreations = 0;
} // namespace

PhysicsSdk* CreatePhysicsSdk(uint32_t version, UserAllocator* allocator, OutputStream* errors, const SdkDesc& desc,
                             uint32_t* outError)
{
    uint32_t error = kCreateOk;
    // A wrong version is reported ahead of a bad descriptor, and outError gets only one code.
    if (version != kSdkVersion) error = kCreateWrongVersion;
    else if (!allocator || desc.hardwarePageSize == 0 || (desc.hardwarePageSize & (desc.hardwarePageSize - 1)) != 0 ||
             desc.hardwareMaxPages == 0)
        error = kCreateBadDescriptor;
    // outError is written on success too, as kCreateOk.
    if (outError) *outError = error;
    if (error != kCreateOk) return nullptr;
    // Only the first successful creation sets the foundation's allocator; later SDKs may use
    // others without changing it.
    if (!g_foundationUp) {
        g_foundation.SetAllocator(allocator);
        g_foundationUp = true;
    }
    ++g_sdkCreations;
    return new PhysicsSdk(allocator, errors, desc);
}

// Deleting runs the member destructors, which free every mesh, scene and actor the SDK holds.
void ReleasePhysicsSdk(PhysicsSdk* sdk) { delete sdk; }

Foundation* GetFoundationSdk() { return g_foundationUp ? &g_foundation : nullptr; }

uint32_t GetSdkCreationCount() { return g_sdkCreations; }

PhysicsSdk::PhysicsSdk(UserAllocator* allocator, OutputStream* errors, const SdkDesc& desc)
    : m_allocator(allocator), m_errors(errors), m_desc(desc)
{
}

PhysicsSdk::~PhysicsSdk() = default;

bool PhysicsSdk::SetParameter(uint32_t parameter, float value)
{
    // Out-of-range indices change nothing and return false.
    if (parameter >= kParameterCount) return false;
    m_parameters[parameter] = value;
    return true;
}

float PhysicsSdk::GetParameter(uint32_t parameter) const
{
    // Out-of-range reads give 0, the same as a parameter never set.
    return parameter < kParameterCount ? m_parameters[parameter] : 0.0f;
}

uint32_t PhysicsSdk::GetObjectCount() const
{
    // Actors live in their scenes and are not counted here; cloth meshes are.
    return static_cast<uint32_t>(m_triangleMeshes.size() + m_convexMeshes.size() + m_clothMeshes.size() +
                                 m_scenes.size());
}

bool PhysicsSdk::ReadBlock(const Stream& stream, const char* kind, std::vector<uint8_t>& outCopy,
                           const uint8_t*& outBytes, uint32_t& outSize)
{
    // The header says how long the block is; nothing is read that the stream does not hold.
    const uint32_t readable = stream.GetReadableBytes();
    // Refused before reading anything, so even the header is never read from a stream that lacks
    // it.
    if (readable < kHeaderSize) {
        Report(m_errors, kErrorDbWarning, "Sdk.cpp", kLineBytesTooFewCooked, "%s: %u bytes are too few for a cooked block", kind,
               readable);
        return false;
    }
    uint8_t header[kHeaderSize];
    const uint8_t* inPlace = stream.ReadInPlace(kHeaderSize);
    if (inPlace) std::memcpy(header, inPlace, kHeaderSize);
    else stream.ReadBuffer(header, kHeaderSize);
    // The platform word tells the byte order (0 read little-endian: PC; otherwise big-endian);
    // the header itself is checked in full when the block is parsed.
    const uint8_t* p = header + 4;
    // Decides byte order the same way BlockReader::Header does: an all-zero platform word is PC
    // little-endian, and anything else is read big-endian.
    const bool bigEndian = !(p[0] == 0 && p[1] == 0 && p[2] == 0 && p[3] == 0);
    const uint8_t* q = header + 12;
    const uint32_t size = bigEndian ? uint32_t(q[0]) << 24 | uint32_t(q[1]) << 16 | uint32_t(q[2]) << 8 | q[3]
                                    : uint32_t(q[3]) << 24 | uint32_t(q[2]) << 16 | uint32_t(q[1]) << 8 | q[0];
    // Written as size - kHeaderSize against readable - kHeaderSize so no sum can overflow;
    // readable >= kHeaderSize is known. Example: readable 100 and a stated size of 120 are
    // refused.
    if (size < kHeaderSize || size - kHeaderSize > readable - kHeaderSize) {
        Report(m_errors, kErrorDbWarning, "Sdk.cpp", kLineBlockSizeDoesFit, "%s: block size %u does not fit the %u bytes given",
               kind, size, readable);
        return false;
    }
    const uint8_t* rest = nullptr;
    // A header-only block has no rest to take, so the end of the header stands in and counts as
    // contiguous.
    if (inPlace) rest = size > kHeaderSize ? stream.ReadInPlace(size - kHeaderSize) : inPlace + kHeaderSize;
    // The block is used in place only when the rest directly follows the header in memory.
    // Otherwise both parts are copied into outCopy.
    if (rest && rest == inPlace + kHeaderSize) {
        // Held in memory in one piece: loaded from there, without a copy.
        outBytes = inPlace;
        outSize = size;
        return true;
    }
    // outCopy owns the bytes from here, so outBytes is valid only while the caller keeps outCopy.
    outCopy.resize(size);
    std::memcpy(outCopy.data(), header, kHeaderSize);
    if (size > kHeaderSize) {
        if (rest) std::memcpy(outCopy.data() + kHeaderSize, rest, size - kHeaderSize);
        else stream.ReadBuffer(outCopy.data() + kHeaderSize, size - kHeaderSize);
    }
    outBytes = outCopy.data();
    outSize = size;
    return true;
}

namespace {

// Line numbers of the reports of a refused block, one per kind of mesh.
constexpr int kLineTriangleMeshRefused = 348;
constexpr int kLineConvexMeshRefused = 362;
constexpr int kLineClothMeshRefused = 376;

} // namespace

template <typename Mesh>
Mesh* PhysicsSdk::CreateMesh(const Stream& stream, const char* kind,
                             bool (*load)(const uint8_t*, size_t, Mesh&, const char*&),
                             std::vector<std::unique_ptr<Mesh>>& meshes, int line)
{
    // copy must live until load returns, because bytes may point into it.
    std::vector<uint8_t> copy;
    const uint8_t* bytes = nullptr;
    uint32_t size = 0;
    if (!ReadBlock(stream, kind, copy, bytes, size)) return nullptr;
    auto mesh = std::make_unique<Mesh>();
    const char* error = nullptr;
    // A refused mesh is freed when the unique_ptr leaves scope, and nothing is added to meshes.
    if (!load(bytes, size, *mesh, error)) {
        Report(m_errors, kErrorDbWarning, "Sdk.cpp", line, "%s refused: %s", kind, error);
        return nullptr;
    }
    // The SDK owns the mesh; the raw pointer stays valid until it is released or the SDK is.
    meshes.push_back(std::move(mesh));
    return meshes.back().get();
}

TriangleMesh* PhysicsSdk::CreateTriangleMesh(const Stream& stream)
{
    return CreateMesh(stream, "triangle mesh", LoadTriangleMesh, m_triangleMeshes, kLineTriangleMeshRefused);
}

ConvexMesh* PhysicsSdk::CreateConvexMesh(const Stream& stream)
{
    return CreateMesh(stream, "convex mesh", LoadConvexMesh, m_convexMeshes, kLineConvexMeshRefused);
}

ClothMesh* PhysicsSdk::CreateClothMesh(const Stream& stream)
{
    return CreateMesh(stream, "cloth mesh", LoadClothMesh, m_clothMeshes, kLineClothMeshRefused);
}

namespace {
template <typename T>
void ReleaseOne(std::vector<std::unique_ptr<T>>& objects, const T* object)
{
    // Linear search by address. Erasing destroys the object, and a pointer not found leaves the
    // list unchanged.
    for (auto it = objects.begin(); it != objects.end(); ++it)
        if (it->get() == object) {
            objects.erase(it);
            return;
        }
}
} // namespace

void PhysicsSdk::ReleaseTriangleMesh(const TriangleMesh* mesh) { ReleaseOne(m_triangleMeshes, mesh); }
void PhysicsSdk::ReleaseConvexMesh(const ConvexMesh* mesh) { ReleaseOne(m_convexMeshes, mesh); }
void PhysicsSdk::ReleaseScene(const Scene* scene) { ReleaseOne(m_scenes, scene); }

Scene* PhysicsSdk::CreateScene(const SceneDesc&)
{
    // Each call adds a new, empty scene that the SDK owns.
    m_scenes.push_back(std::make_unique<Scene>());
    return m_scenes.back().get();
}

Actor* Scene::CreateActor(const ActorDesc& desc)
{
    // Every shape is checked before any actor is added, so a refused descriptor leaves the scene
    // unchanged.
    if (desc.shapes.empty()) return nullptr;
    double mass = 0.0;
    for (const ShapeDesc* shape : desc.shapes) {
        if (!shape) return nullptr;
        const MassProperties* props = nullptr;
        // A shape whose type and mesh pointer disagree, such as kShapeConvex with only
        // triangleMesh set, gives no properties and refuses the actor.
        if (shape->type == kShapeConvex && shape->convexMesh) props = &shape->convexMesh->mass;
        else if (shape->type == kShapeTriangleMesh && shape->triangleMesh) props = &shape->triangleMesh->mass;
        if (!props) return nullptr;
        // Example: shapes of volume 2 and 3 with densities 1 and 4 give 2 + 12 = 14. An actor
        // density of 5 gives 25 instead.
        const double density = desc.density > 0.0f ? desc.density : shape->density;
        mass += density * props->volume;
    }
    // A positive body mass replaces the computed one outright; with no body, or a mass of 0, the
    // computed mass stands.
    if (desc.body && desc.body->mass > 0.0f) mass = desc.body->mass;
    m_actors.push_back(std::make_unique<Actor>(static_cast<float>(mass)));
    return m_actors.back().get();
}

} // namespace PhysSdk
