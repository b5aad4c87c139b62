// Triangle meshes: validation, mass properties, an AABB tree over the triangles, and the
// "KTRI" block (layout in docs/cooked-formats.md).
#include "physics/sdk/SdkInternal.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>

// The lines the log names for this file's reports: fixed numbers, so that an edit elsewhere in the
// file never changes what the log says.
constexpr int kLineTriangleMeshHeightField = 147;
constexpr int kLineTriangleMeshCookedBlock = 156;
constexpr int kLineTriangleMeshCookedBlock2 = 190;
constexpr int kLineTriangleMeshCoordinatesToo = 215;
#endif

namespace PhysSdk {

using namespace Detail;

namespace {

constexpr uint32_t kLeafTriangles = 4;
constexpr uint32_t kNodeSize = 32; // six f32 bounds, first, count
static_assert(sizeof(TriangleMesh::Node) == kNodeSize, "a node is written as its eight words");
// Meshes from this size on use a second thread (closedness and mass beside the tree, and the
// tree's halves), when the machine has one: below it a thread costs more than it saves.
constexpr uint32_t kParallelTriangles = 1u << 15;

// A triangle while the tree is built: its centroid and its index. The items are partitioned in
// place, so every pass over a node's triangles reads contiguous memory.
struct TreeItem {
    float centroid[3];
    uint32_t triangle;
};

// Nodes below a node of n and of n + 1 triangles (a node above the leaf size has two children,
// each with half of its triangles, the left one the smaller half). The halves of n and n + 1
// are among k = n / 2 and k + 1, so one step per halving gives both.
void NodesBelow(uint32_t n, uint64_t& outBelowN, uint64_t& outBelowN1)
{
    if (n + 1 <= kLeafTriangles) {
        outBelowN = outBelowN1 = 0;
        return;
    }
    const uint32_t k = n / 2;
    uint64_t belowK = 0, belowK1 = 0;
    NodesBelow(k, belowK, belowK1);
    auto below = [&](uint32_t count) -> uint64_t {
        if (count <= kLeafTriangles) return 0;
        const uint32_t a = count / 2, b = count - a;
        return 2 + (a == k ? belowK : belowK1) + (b == k ? belowK : belowK1);
    };
    outBelowN = below(n);
    outBelowN1 = below(n + 1);
}

uint64_t NodesBelow(uint32_t n)
{
    uint64_t belowN = 0, belowN1 = 0;
    NodesBelow(n, belowN, belowN1);
    return belowN;
}

// The median order of a node's items along one axis: by centroid, ties broken by triangle
// index, so that the split is balanced and deterministic.
template <int Axis>
struct ByCentroid {
    bool operator()(const TreeItem& a, const TreeItem& b) const
    {
        const float ca = a.centroid[Axis], cb = b.centroid[Axis];
        return ca < cb || (ca == cb && a.triangle < b.triangle);
    }
};

// The tree's nodes are numbered depth first: a node's two children are taken together, then
// the left child's subtree, then the right one's. Every node's slot is known beforehand, so the
// array is allocated once and written in place.
struct TreeBuilder {
    TreeItem* items;
    const float* vertices;     // xyz
    const uint32_t* triangles; // three per triangle
    TriangleMesh::Node* nodes;
    // A node nearer the root than this depth, of at least kParallelTriangles triangles, builds
    // its right subtree on a thread of its own (its slots are known: those after the left
    // subtree's).
    int parallelDepth = 0;

    // Builds node `node` over items [first, first + count); its descendants take the slots
    // from `next` on. Returns the first slot after them.
    uint32_t Build(uint32_t node, uint32_t first, uint32_t count, uint32_t next, int depth = 0)
    {
        TriangleMesh::Node n;
        if (count <= kLeafTriangles) {
            // The box of a leaf's triangles, from their corners.
            const float* p = &vertices[size_t(triangles[size_t(items[first].triangle) * 3]) * 3];
            for (int i = 0; i < 3; ++i) n.bounds[i] = n.bounds[3 + i] = p[i];
            for (uint32_t k = first; k < first + count; ++k)
                for (uint32_t c = 0; c < 3; ++c) {
                    p = &vertices[size_t(triangles[size_t(items[k].triangle) * 3 + c]) * 3];
                    for (int i = 0; i < 3; ++i) {
                        n.bounds[i] = std::min(n.bounds[i], p[i]);
                        n.bounds[3 + i] = std::max(n.bounds[3 + i], p[i]);
                    }
                }
            n.first = first;
            n.count = count;
            nodes[node] = n;
            return next;
        }
        float cmin[3], cmax[3];
        CentroidBounds(first, count, cmin, cmax);
        int axis = 0;
        for (int i = 1; i < 3; ++i)
            if (cmax[i] - cmin[i] > cmax[axis] - cmin[axis]) axis = i;
        const uint32_t half = count / 2;
        // The order the selection leaves the items in goes down to the leaves, whose triangle
        // order is part of the block: another selection algorithm, even an equally correct
        // one, would change the bytes.
        TreeItem* begin = items + first;
        if (axis == 0) std::nth_element(begin, begin + half, begin + count, ByCentroid<0>());
        else if (axis == 1) std::nth_element(begin, begin + half, begin + count, ByCentroid<1>());
        else std::nth_element(begin, begin + half, begin + count, ByCentroid<2>());
        const uint32_t left = next;
        if (depth < parallelDepth && count >= kParallelTriangles) {
            const uint32_t rightNext = static_cast<uint32_t>(next + 2 + NodesBelow(half));
            uint32_t end = 0;
            Helper right;
            right.Run([&] { end = Build(left + 1, first + half, count - half, rightNext, depth + 1); }, true);
            Build(left, first, half, next + 2, depth + 1);
            right.Wait();
            next = end;
        } else {
            next = Build(left, first, half, next + 2, depth + 1);
            next = Build(left + 1, first + half, count - half, next, depth + 1);
        }
        Join(node, left);
        return next;
    }

    // A node's box is the union of its children's: the same as over its triangles.
    void Join(uint32_t node, uint32_t left)
    {
        const TriangleMesh::Node& l = nodes[left];
        const TriangleMesh::Node& r = nodes[left + 1];
        TriangleMesh::Node n;
        for (int i = 0; i < 3; ++i) {
            n.bounds[i] = std::min(l.bounds[i], r.bounds[i]);
            n.bounds[3 + i] = std::max(l.bounds[3 + i], r.bounds[3 + i]);
        }
        n.first = left;
        n.count = 0;
        nodes[node] = n;
    }

    // The box of the centroids; each bound as std::min / std::max would keep it (the first of
    // equal values), which the minimum and maximum instructions do when the new value comes
    // first.
    void CentroidBounds(uint32_t first, uint32_t count, float cmin[3], float cmax[3]) const
    {
        const TreeItem* it = items + first;
#if defined(__SSE2__)
        __m128 lo = _mm_loadu_ps(it[0].centroid), hi = lo;
        for (uint32_t k = 1; k < count; ++k) {
            const __m128 c = _mm_loadu_ps(it[k].centroid); // the fourth lane (the index) is ignored
            lo = _mm_min_ps(c, lo);
            hi = _mm_max_ps(c, hi);
        }
        float l[4], h[4];
        _mm_storeu_ps(l, lo);
        _mm_storeu_ps(h, hi);
        for (int i = 0; i < 3; ++i) {
            cmin[i] = l[i];
            cmax[i] = h[i];
        }
#else
        for (int i = 0; i < 3; ++i) cmin[i] = cmax[i] = it[0].centroid[i];
        for (uint32_t k = 1; k < count; ++k)
            for (int i = 0; i < 3; ++i) {
                cmin[i] = std::min(cmin[i], it[k].centroid[i]);
                cmax[i] = std::max(cmax[i], it[k].centroid[i]);
            }
#endif
    }
};

// Every vertex's first vertex at the same position (the lowest index), so that a mesh exported
// with split vertices is still closed. Positions are compared as numbers (0 and -0 are the same
// position); an open-addressing table keyed by their bits, with -0 read as 0, finds them.
std::vector<uint32_t> FirstAtSamePosition(const float* vertices, uint32_t V)
{
    auto bits = [](float f) {
        f += 0.0f; // -0 becomes 0
        uint32_t b;
        std::memcpy(&b, &f, 4);
        return b;
    };
    size_t capacity = 16;
    while (capacity < size_t(V) * 2) capacity *= 2;
    const size_t mask = capacity - 1;
    std::vector<uint32_t> table(capacity, UINT32_MAX);
    std::vector<uint32_t> first(V);
    for (uint32_t v = 0; v < V; ++v) {
        const float* p = &vertices[size_t(v) * 3];
        uint64_t h = bits(p[0]) * 0x9E3779B97F4A7C15ull;
        h = (h ^ bits(p[1])) * 0xC2B2AE3D27D4EB4Full;
        h = (h ^ bits(p[2])) * 0x165667B19E3779F9ull;
        size_t slot = (h ^ (h >> 29)) & mask;
        for (;;) {
            const uint32_t u = table[slot];
            if (u == UINT32_MAX) {
                table[slot] = v;
                first[v] = v;
                break;
            }
            const float* q = &vertices[size_t(u) * 3];
            if (q[0] == p[0] && q[1] == p[1] && q[2] == p[2]) {
                first[v] = u;
                break;
            }
            slot = (slot + 1) & mask;
        }
    }
    return first;
}

// True when every edge is met exactly twice, once in each direction. Vertices at the same
// position count as one, so that a mesh exported with split vertices is still closed.
bool IsClosed(const float* vertices, uint32_t V, const uint32_t* triangles, uint32_t T)
{
    const std::vector<uint32_t> canonical = FirstAtSamePosition(vertices, V);
    // Each directed edge goes to the list of its lower vertex as (higher vertex, direction in
    // the lowest bit): the mesh is closed when every list, sorted, is made of pairs
    // (h, forward), (h, backward), which also rules out an edge used twice in the same
    // direction. The lists are laid out by counting first.
    std::vector<uint32_t> start(size_t(V) + 1, 0);
    auto corners = [&](uint32_t t, uint32_t v[3]) {
        for (int c = 0; c < 3; ++c) v[c] = canonical[triangles[size_t(t) * 3 + c]];
        return !(v[0] == v[1] || v[1] == v[2] || v[0] == v[2]); // no area, no edges
    };
    size_t edgeCount = 0;
    for (uint32_t t = 0; t < T; ++t) {
        uint32_t v[3];
        if (!corners(t, v)) continue;
        for (int c = 0; c < 3; ++c) ++start[std::min(v[c], v[(c + 1) % 3]) + 1];
        edgeCount += 3;
    }
    if (edgeCount == 0) return false;
    for (uint32_t i = 0; i < V; ++i) start[i + 1] += start[i];
    std::vector<uint32_t> edges(edgeCount);
    {
        std::vector<uint32_t> fill(start.begin(), start.end() - 1);
        for (uint32_t t = 0; t < T; ++t) {
            uint32_t v[3];
            if (!corners(t, v)) continue;
            for (int c = 0; c < 3; ++c) {
                const uint32_t a = v[c], b = v[(c + 1) % 3];
                // Vertex indices stay below 2^31 (the block size check), so the shift keeps them.
                if (a < b) edges[fill[a]++] = b << 1;
                else edges[fill[b]++] = (a << 1) | 1u;
            }
        }
    }
    for (uint32_t lo = 0; lo < V; ++lo) {
        uint32_t* e = edges.data() + start[lo];
        const uint32_t n = start[lo + 1] - start[lo];
        if (n % 2 != 0) return false;
        if (n <= 16) {
            for (uint32_t i = 1; i < n; ++i) {
                const uint32_t x = e[i];
                uint32_t j = i;
                for (; j > 0 && e[j - 1] > x; --j) e[j] = e[j - 1];
                e[j] = x;
            }
        } else {
            std::sort(e, e + n);
        }
        for (uint32_t i = 0; i < n; i += 2)
            if ((e[i] & 1) != 0 || e[i + 1] != (e[i] | 1)) return false;
    }
    return true;
}

} // namespace

bool CookTriangleMesh(const TriangleMeshDesc& desc, Stream& stream)
{
    CookingState& state = Cooking();
    if (!state.initialised) {
        // Without a sink there is nobody to tell; the caller reports the failed cook.
        return false;
    }
    // The descriptor's points and triangles, read as for every kind of mesh and checked before
    // anything is cooked from them.
    const MeshInput in(desc);
    if (!in.Check(state.errors, "triangle mesh", true)) return false;
    if (desc.heightFieldVerticalAxis > kHeightFieldZ || !std::isfinite(desc.heightFieldVerticalExtent) ||
        !std::isfinite(desc.convexEdgeThreshold)) {
        Report(state.errors, kErrorDbWarning, "CookTriangle.cpp", kLineTriangleMeshHeightField,
               "triangle mesh: height-field axis %u or extent or convex-edge threshold out of range",
               desc.heightFieldVerticalAxis);
        return false;
    }
    const uint32_t V = desc.numVertices, T = desc.numTriangles;
    // Vertices, triangles and their order alone would not fit a block: refused before any work
    // (which also keeps every vertex index below 2^31 for the edge keys of IsClosed).
    if (kTriangleFixedSize + uint64_t(V) * 12 + uint64_t(T) * 16 > UINT32_MAX) {
        Report(state.errors, kErrorDbWarning, "CookTriangle.cpp", kLineTriangleMeshCookedBlock,
               "triangle mesh: the cooked block would exceed 4 GB");
        return false;
    }
    // The node count follows from the triangle count alone, so the block's size is known now.
    const uint64_t nodeCount = 1 + NodesBelow(T);
    const uint64_t blockSize =
        kTriangleFixedSize + uint64_t(V) * 12 + uint64_t(T) * 12 + uint64_t(T) * 4 + nodeCount * kNodeSize;
    if (blockSize > UINT32_MAX) {
        Report(state.errors, kErrorDbWarning, "CookTriangle.cpp", kLineTriangleMeshCookedBlock2,
               "triangle mesh: the cooked block would exceed 4 GB");
        return false;
    }

    // Packed input (12-byte points, 32-bit indices, aligned) is read where it is; anything
    // else is copied into that layout first.
    std::vector<float> vertexCopy;
    const float* vertices = static_cast<const float*>(desc.points);
    if (desc.pointStrideBytes != 12 || reinterpret_cast<uintptr_t>(desc.points) % alignof(float) != 0) {
        vertexCopy.resize(size_t(V) * 3);
        for (uint32_t i = 0; i < V; ++i) in.Point(i, &vertexCopy[size_t(i) * 3]);
        vertices = vertexCopy.data();
    }
    std::vector<uint32_t> triangleCopy;
    const uint32_t* triangles = static_cast<const uint32_t*>(desc.triangles);
    if (desc.triangleStrideBytes != 12 || reinterpret_cast<uintptr_t>(desc.triangles) % alignof(uint32_t) != 0) {
        triangleCopy.resize(size_t(T) * 3);
        for (uint32_t t = 0; t < T; ++t)
            for (uint32_t c = 0; c < 3; ++c) triangleCopy[size_t(t) * 3 + c] = in.Index(t, c);
        triangles = triangleCopy.data();
    }

    float bounds[6];
    Bounds(vertices, V, bounds);
    const double centre[3] = {0.5 * (double(bounds[0]) + bounds[3]), 0.5 * (double(bounds[1]) + bounds[4]),
                              0.5 * (double(bounds[2]) + bounds[5])};

    // Mass: a closed mesh is a solid of its enclosed volume; anything else (open, flat, or
    // closed around no volume) is a shell of its area and the shell thickness. Both sums, and
    // closedness, go beside the tree on a second thread when there is one (each sum in triangle
    // order, as always).
    MassIntegrator solid(centre), shell(centre);
    bool closed = false;
    const unsigned threads = T >= kParallelTriangles ? CookThreads() : 1;
    Helper massAndClosedness;
    massAndClosedness.Run(
        [&] {
            for (uint32_t t = 0; t < T; ++t) {
                const float* a = &vertices[size_t(triangles[size_t(t) * 3 + 0]) * 3];
                const float* b = &vertices[size_t(triangles[size_t(t) * 3 + 1]) * 3];
                const float* c = &vertices[size_t(triangles[size_t(t) * 3 + 2]) * 3];
                solid.AddTetrahedron(a, b, c);
                shell.AddTriangleArea(a, b, c);
            }
            closed = IsClosed(vertices, V, triangles, T);
        },
        threads > 1);

    // AABB tree over the triangles.
    std::vector<TreeItem> items(T);
    for (uint32_t t = 0; t < T; ++t) {
        items[t].triangle = t;
        for (int i = 0; i < 3; ++i) {
            const float a = vertices[size_t(triangles[size_t(t) * 3 + 0]) * 3 + i];
            const float b = vertices[size_t(triangles[size_t(t) * 3 + 1]) * 3 + i];
            const float c = vertices[size_t(triangles[size_t(t) * 3 + 2]) * 3 + i];
            items[t].centroid[i] = (a + b + c) / 3.0f;
        }
    }
    std::vector<TriangleMesh::Node> nodes(nodeCount);
    TreeBuilder tree{items.data(), vertices, triangles, nodes.data()};
    while (threads >> (tree.parallelDepth + 1) != 0) ++tree.parallelDepth; // two halves per level
    tree.Build(0, 0, T, 1);
    std::vector<uint32_t> order(T);
    for (uint32_t k = 0; k < T; ++k) order[k] = items[k].triangle;
    std::vector<TreeItem>().swap(items);

    massAndClosedness.Wait();
    const double area = shell.Amount();
    const double enclosed = closed ? std::fabs(solid.Amount()) : 0.0;
    MassProperties mass;
    if (closed && enclosed > 1e-6 * area * std::sqrt(area)) solid.Finish(1.0, mass);
    else shell.Finish(state.params.shellThickness, mass);
    if (!std::isfinite(area) || !std::isfinite(enclosed) || !std::isfinite(mass.volume) ||
        !std::isfinite(mass.inertia[0]) || !std::isfinite(mass.inertia[1]) || !std::isfinite(mass.inertia[2])) {
        Report(state.errors, kErrorDbWarning, "CookTriangle.cpp", kLineTriangleMeshCoordinatesToo,
               "triangle mesh: coordinates too large for its mass properties");
        return false;
    }

    BlockWriter w(kKindTriangleMesh, state.params.targetPlatform, static_cast<uint32_t>(blockSize));
    w.U32(desc.flags);
    w.U32(V);
    w.U32(T);
    w.U32(static_cast<uint32_t>(nodes.size()));
    w.U32(desc.heightFieldVerticalAxis);
    w.F32(desc.heightFieldVerticalExtent);
    w.F32(desc.convexEdgeThreshold);
    w.U32(closed ? 1 : 0);
    w.F32(static_cast<float>(area));
    w.F32(static_cast<float>(enclosed));
    w.F32(mass.volume);
    w.F32s(mass.centreOfMass, 3);
    w.F32s(mass.inertia, 6);
    w.F32s(bounds, 6);
    w.F32s(vertices, size_t(V) * 3);
    w.U32s(triangles, size_t(T) * 3);
    w.U32s(order.data(), order.size());
    w.Words(nodes.data(), nodes.size() * (kNodeSize / 4)); // six bounds, first, count: as the block has them
    return StoreBlock(w, stream, state.errors, "triangle mesh");
}

bool LoadTriangleMesh(const uint8_t* bytes, size_t size, TriangleMesh& out, const char*& outError)
{
    BlockReader r(bytes, size);
    if (!r.Header(kKindTriangleMesh, out.platform, outError)) return false;
    outError = "damaged fixed part";
    out.flags = r.U32();
    const uint32_t V = r.U32(), T = r.U32(), N = r.U32();
    out.heightFieldAxis = r.U32();
    out.heightFieldExtent = r.F32();
    out.convexEdgeThreshold = r.F32();
    const uint32_t closed = r.U32();
    out.area = r.F32();
    out.enclosedVolume = r.F32();
    out.mass.volume = r.F32();
    r.F32s(out.mass.centreOfMass, 3);
    r.F32s(out.mass.inertia, 6);
    r.F32s(out.bounds, 6);
    if (r.Failed() || closed > 1 || out.heightFieldAxis > kHeightFieldZ || out.area < 0.0f ||
        out.enclosedVolume < 0.0f || out.mass.volume < 0.0f)
        return false;
    out.closed = closed == 1;
    outError = "counts do not match the bytes";
    // Exact size: every count is checked in subtraction form before anything is allocated.
    const uint64_t need = uint64_t(V) * 12 + uint64_t(T) * 16 + uint64_t(N) * kNodeSize;
    if (need != r.Remaining() || (T == 0) != (N == 0)) return false;
    out.vertices.resize(size_t(V) * 3);
    outError = "vertex coordinate not finite";
    r.F32s(out.vertices.data(), out.vertices.size());
    if (r.Failed()) return false;
    out.triangles.resize(size_t(T) * 3);
    for (uint32_t& index : out.triangles) {
        index = r.U32();
        if (index >= V) {
            outError = "vertex index out of range";
            return false;
        }
    }
    out.triangleOrder.resize(T);
    std::vector<uint8_t> seen(T, 0);
    for (uint32_t& t : out.triangleOrder) {
        t = r.U32();
        if (t >= T || seen[t]) {
            outError = "triangle order is not a permutation";
            return false;
        }
        seen[t] = 1;
    }
    out.nodes.resize(N);
    for (uint32_t i = 0; i < N; ++i) {
        TriangleMesh::Node& n = out.nodes[i];
        r.F32s(n.bounds, 6);
        n.first = r.U32();
        n.count = r.U32();
        // Children come after their parent, so walking the tree always ends.
        const bool ok = n.count == 0 ? (n.first > i && n.first < N - 1) : (n.count <= T && n.first <= T - n.count);
        if (!ok || r.Failed()) {
            outError = "damaged tree node";
            return false;
        }
    }
    if (r.Failed() || r.Remaining() != 0) return false;
    outError = nullptr;
    return true;
}

} // namespace PhysSdk
