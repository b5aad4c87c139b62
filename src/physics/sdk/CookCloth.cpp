// Cloth meshes: welded positions, triangles, per-vertex masses and flags, stretching and
// bending constraints, and the "KCLO" block (layout in docs/cooked-formats.md).
#include "physics/sdk/SdkInternal.h"

#include <algorithm>

// The lines the log names for this file's reports: fixed numbers, so that an edit elsewhere in the
// file never changes what the log says.
constexpr int kLineClothMeshStrideOr = 31;
constexpr int kLineClothMeshVertexNeed = 37;
constexpr int kLineClothMeshMassVertex = 74;
constexpr int kLineClothMeshCookedBlock = 154;

namespace PhysSdk {

using namespace Detail;

namespace {

// Size of one written edge: two 32-bit vertex indices and a 32-bit rest length.
constexpr uint32_t kEdgeSize = 12; // a, b, rest length

float Distance(const std::vector<float>& p, uint32_t a, uint32_t b)
{
    // Summed in double and narrowed to float once, so the rest length loses precision only at the
    // end.
    double d = 0;
    for (int k = 0; k < 3; ++k) {
        const double x = double(p[size_t(a) * 3 + k]) - p[size_t(b) * 3 + k];
        d += x * x;
    }
    return static_cast<float>(std::sqrt(d));
}

// Checks an optional per-vertex block of 4-byte values.
bool CheckPerVertex(OutputStream* sink, const char* what, uint32_t count, uint32_t stride, const void* data,
                    size_t bytes)
{
    // A stride of 0 means the block is absent, which is accepted.
    if (stride == 0) return true;
    if (stride < 4 || !data) {
        Report(sink, kErrorDbWarning, "CookCloth.cpp", kLineClothMeshStrideOr, "cloth mesh: %s stride %u or block not usable", what,
               stride);
        return false;
    }
    // The last value starts at (count - 1) * stride and takes 4 bytes: 3 vertices with stride 8
    // need 20 bytes.
    const uint64_t need = uint64_t(count - 1) * stride + 4;
    if (need > bytes) {
        Report(sink, kErrorDbWarning, "CookCloth.cpp", kLineClothMeshVertexNeed, "cloth mesh: %u vertex %s need %llu bytes, %llu given",
               count, what, static_cast<unsigned long long>(need), static_cast<unsigned long long>(bytes));
        return false;
    }
    return true;
}

} // namespace

bool CookClothMesh(const ClothMeshDesc& desc, Stream& stream)
{
    CookingState& state = Cooking();
    // Cooking must already be initialised; otherwise false comes back without a report.
    if (!state.initialised) return false;
    // The descriptor's points and triangles, read as for every kind of mesh and checked before
    // anything is cooked from them.
    const MeshInput in(desc);
    if (!in.Check(state.errors, "cloth mesh", true)) return false;
    const uint32_t S = desc.numVertices, T = desc.numTriangles;
    if (!CheckPerVertex(state.errors, "masses", S, desc.vertexMassStrideBytes, desc.vertexMasses,
                        desc.vertexMassesBytes) ||
        !CheckPerVertex(state.errors, "flags", S, desc.vertexFlagStrideBytes, desc.vertexFlags, desc.vertexFlagsBytes))
        return false;
    // A zero stride means the block is absent; masses or flags are then neither read nor written.
    const bool hasMasses = desc.vertexMassStrideBytes != 0, hasFlags = desc.vertexFlagStrideBytes != 0;
    auto massOf = [&](uint32_t i) {
        float m;
        std::memcpy(&m, static_cast<const uint8_t*>(desc.vertexMasses) + size_t(i) * desc.vertexMassStrideBytes, 4);
        return m;
    };
    auto flagsOf = [&](uint32_t i) {
        uint32_t f;
        std::memcpy(&f, static_cast<const uint8_t*>(desc.vertexFlags) + size_t(i) * desc.vertexFlagStrideBytes, 4);
        return f;
    };
    // A negative or non-finite mass rejects the whole mesh before any welding.
    if (hasMasses)
        for (uint32_t i = 0; i < S; ++i) {
            const float m = massOf(i);
            if (!std::isfinite(m) || m < 0.0f) {
                Report(state.errors, kErrorDbWarning, "CookCloth.cpp", kLineClothMeshMassVertex,
                       "cloth mesh: mass of vertex %u is negative or not finite", i);
                return false;
            }
        }

    // Weld vertices at the same position; welded vertices keep the order of first use.
    std::vector<float> source(size_t(S) * 3);
    for (uint32_t i = 0; i < S; ++i) in.Point(i, &source[size_t(i) * 3]);
    std::vector<uint32_t> sorted(S);
    for (uint32_t i = 0; i < S; ++i) sorted[i] = i;
    auto samePosition = [&](uint32_t a, uint32_t b) {
        // Matches on equal bits or equal values; the value test also joins 0.0 and -0.0, which the
        // sort treats as equal too.
        return std::memcmp(&source[size_t(a) * 3], &source[size_t(b) * 3], 12) == 0 ||
               (source[size_t(a) * 3] == source[size_t(b) * 3] && source[size_t(a) * 3 + 1] == source[size_t(b) * 3 + 1] &&
                source[size_t(a) * 3 + 2] == source[size_t(b) * 3 + 2]);
    };
    // Sorted by x, y and z, then by index, so coinciding points lie together with the lowest index
    // first in each run.
    std::sort(sorted.begin(), sorted.end(), [&](uint32_t a, uint32_t b) {
        for (int k = 0; k < 3; ++k) {
            const float x = source[size_t(a) * 3 + k], y = source[size_t(b) * 3 + k];
            if (x != y) return x < y;
        }
        return a < b;
    });
    std::vector<uint32_t> first(S);
    for (uint32_t k = 0; k < S; ++k)
        first[sorted[k]] = (k > 0 && samePosition(sorted[k - 1], sorted[k])) ? first[sorted[k - 1]] : sorted[k];
    std::vector<uint32_t> remap(S);
    std::vector<float> positions;
    std::vector<float> masses;
    std::vector<uint32_t> flags;
    for (uint32_t i = 0; i < S; ++i) {
        // Only the lowest index of a run adds a welded vertex, so welded vertices keep first-use
        // order; in the example, remap is 0, 1, 0 and V is 2.
        if (first[i] == i) {
            remap[i] = static_cast<uint32_t>(positions.size() / 3);
            positions.insert(positions.end(), &source[size_t(i) * 3], &source[size_t(i) * 3] + 3);
            // A welded vertex takes the mass of its first source vertex.
            if (hasMasses) masses.push_back(massOf(i));
            if (hasFlags) flags.push_back(0);
        } else {
            remap[i] = remap[first[i]];
        }
        // The flags of all source vertices welded together are combined by bitwise OR.
        if (hasFlags) flags[remap[i]] |= flagsOf(i);
    }
    const uint32_t V = static_cast<uint32_t>(positions.size() / 3);

    std::vector<uint32_t> triangles(size_t(T) * 3);
    for (uint32_t t = 0; t < T; ++t)
        for (uint32_t c = 0; c < 3; ++c) triangles[size_t(t) * 3 + c] = remap[in.Index(t, c)];

    // Stretching: every edge once. Bending: across every edge, the two corners opposite it in
    // consecutive triangles that share it.
    struct Side {
        uint64_t edge;
        uint32_t triangle;
        uint32_t opposite;
    };
    std::vector<Side> sides;
    sides.reserve(size_t(T) * 3);
    for (uint32_t t = 0; t < T; ++t)
        for (uint32_t c = 0; c < 3; ++c) {
            const uint32_t a = triangles[size_t(t) * 3 + c], b = triangles[size_t(t) * 3 + (c + 1) % 3];
            // Edges that welding collapsed to one point are dropped, so they make no stretching
            // constraint.
            if (a == b) continue;
            // The smaller index goes in the high half, so both directions of an edge get the same
            // key.
            sides.push_back({uint64_t(std::min(a, b)) << 32 | std::max(a, b), t, triangles[size_t(t) * 3 + (c + 2) % 3]});
        }
    std::sort(sides.begin(), sides.end(), [](const Side& x, const Side& y) {
        return x.edge < y.edge || (x.edge == y.edge && x.triangle < y.triangle);
    });
    std::vector<ClothMesh::Edge> stretch, bend;
    for (size_t i = 0; i < sides.size(); ++i) {
        const uint32_t a = uint32_t(sides[i].edge >> 32), b = uint32_t(sides[i].edge);
        // The first side of each edge key makes that edge's stretching constraint; each later side
        // of the same edge pairs with the side before it.
        if (i == 0 || sides[i].edge != sides[i - 1].edge) {
            stretch.push_back({a, b, Distance(positions, a, b)});
        } else if (sides[i].opposite != sides[i - 1].opposite) {
            const uint32_t p = sides[i - 1].opposite, q = sides[i].opposite;
            bend.push_back({p, q, Distance(positions, p, q)});
        }
    }

    // The fixed part plus the positions, one remap entry per source vertex, the triangles,
    // optional masses and flags per welded vertex, and every edge.
    const uint64_t blockSize = kClothFixedSize + uint64_t(V) * 12 + uint64_t(S) * 4 + uint64_t(T) * 12 +
                               (hasMasses ? uint64_t(V) * 4 : 0) + (hasFlags ? uint64_t(V) * 4 : 0) +
                               uint64_t(stretch.size() + bend.size()) * kEdgeSize;
    // The block size is written as 32 bits, so a larger mesh is refused.
    if (blockSize > UINT32_MAX) {
        Report(state.errors, kErrorDbWarning, "CookCloth.cpp", kLineClothMeshCookedBlock, "cloth mesh: the cooked block would exceed 4 GB");
        return false;
    }
    BlockWriter w(kKindClothMesh, state.params.targetPlatform, static_cast<uint32_t>(blockSize));
    w.U32(desc.flags);
    w.U32(S);
    w.U32(V);
    w.U32(T);
    w.U32(static_cast<uint32_t>(stretch.size()));
    w.U32(static_cast<uint32_t>(bend.size()));
    w.U32(hasMasses ? 1 : 0);
    w.U32(hasFlags ? 1 : 0);
    // The write order must match LoadClothMesh; empty mass or flag vectors write nothing.
    w.F32s(positions.data(), positions.size());
    w.U32s(remap.data(), remap.size());
    w.U32s(triangles.data(), triangles.size());
    w.F32s(masses.data(), masses.size());
    w.U32s(flags.data(), flags.size());
    for (const std::vector<ClothMesh::Edge>* list : {&stretch, &bend})
        for (const ClothMesh::Edge& e : *list) {
            w.U32(e.a);
            w.U32(e.b);
            w.F32(e.restLength);
        }
    return StoreBlock(w, stream, state.errors, "cloth mesh");
}

bool LoadClothMesh(const uint8_t* bytes, size_t size, ClothMesh& out, const char*& outError)
{
    BlockReader r(bytes, size);
    if (!r.Header(kKindClothMesh, out.platform, outError)) return false;
    // outError is set before each stage, so a failure returns the message for the stage where it
    // happened.
    outError = "damaged fixed part";
    out.flags = r.U32();
    const uint32_t S = r.U32(), V = r.U32(), T = r.U32(), E = r.U32(), B = r.U32();
    const uint32_t hasMasses = r.U32(), hasFlags = r.U32();
    // Presence flags above 1 are refused, so the size check can use them as 0 or 1 multipliers.
    if (r.Failed() || hasMasses > 1 || hasFlags > 1) return false;
    outError = "counts do not match the bytes";
    const uint64_t need = uint64_t(V) * 12 + uint64_t(S) * 4 + uint64_t(T) * 12 + uint64_t(V) * 4 * (hasMasses + hasFlags) +
                          (uint64_t(E) + B) * kEdgeSize;
    // The counts must account for every remaining byte exactly, which keeps the reads below inside
    // the block.
    if (need != r.Remaining()) return false;
    out.vertices.resize(size_t(V) * 3);
    r.F32s(out.vertices.data(), out.vertices.size());
    outError = "vertex index out of range";
    out.remap.resize(S);
    for (uint32_t& v : out.remap)
        if ((v = r.U32()) >= V) return false;
    out.triangles.resize(size_t(T) * 3);
    for (uint32_t& v : out.triangles)
        if ((v = r.U32()) >= V) return false;
    outError = "damaged per-vertex values";
    out.masses.resize(hasMasses ? V : 0);
    for (float& m : out.masses)
        if ((m = r.F32()) < 0.0f) return false;
    out.vertexFlags.resize(hasFlags ? V : 0);
    for (uint32_t& f : out.vertexFlags) f = r.U32();
    outError = "damaged edge";
    for (auto [list, count] : {std::pair{&out.stretchEdges, E}, std::pair{&out.bendEdges, B}}) {
        list->resize(count);
        for (ClothMesh::Edge& e : *list) {
            e.a = r.U32();
            e.b = r.U32();
            e.restLength = r.F32();
            // Both endpoints must be welded vertices, and the rest length must not be negative.
            if (e.a >= V || e.b >= V || e.restLength < 0.0f) return false;
        }
    }
    // A last check that no read failed and nothing was left unread.
    if (r.Failed() || r.Remaining() != 0) return false;
    outError = nullptr;
    return true;
}

} // namespace PhysSdk
