// Triangle meshes: validation, mass properties, an AABB tree over the triangles, and the
// "KTRI" block (layout in docs/cooked-formats.md).
#include "physics/sdk/SdkInternal.h"

#include <algorithm>
#include <cstdint>

namespace PhysSdk {

using namespace Detail;

namespace {

constexpr uint32_t kLeafTriangles = 4;
constexpr uint32_t kNodeSize = 32; // six f32 bounds, first, count

// A triangle while the tree is built: its centroid and its index. The items are partitioned in
// place, so every pass over a node's triangles reads contiguous memory.
struct TreeItem {
    float centroid[3];
    uint32_t triangle;
};

struct TreeBuilder {
    std::vector<TreeItem>& items;
    const std::vector<float>& vertices;     // xyz
    const std::vector<uint32_t>& triangles; // three per triangle
    std::vector<TriangleMesh::Node>& nodes;

    void Build(uint32_t node, uint32_t first, uint32_t count)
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
            return;
        }
        float cmin[3], cmax[3];
        for (int i = 0; i < 3; ++i) cmin[i] = cmax[i] = items[first].centroid[i];
        for (uint32_t k = first + 1; k < first + count; ++k)
            for (int i = 0; i < 3; ++i) {
                cmin[i] = std::min(cmin[i], items[k].centroid[i]);
                cmax[i] = std::max(cmax[i], items[k].centroid[i]);
            }
        int axis = 0;
        for (int i = 1; i < 3; ++i)
            if (cmax[i] - cmin[i] > cmax[axis] - cmin[axis]) axis = i;
        // Median split by centroid, ties broken by triangle index: balanced and deterministic.
        const uint32_t half = count / 2;
        std::nth_element(items.begin() + first, items.begin() + first + half, items.begin() + first + count,
                         [axis](const TreeItem& a, const TreeItem& b) {
                             const float ca = a.centroid[axis], cb = b.centroid[axis];
                             return ca < cb || (ca == cb && a.triangle < b.triangle);
                         });
        const uint32_t left = static_cast<uint32_t>(nodes.size());
        nodes.resize(nodes.size() + 2);
        Build(left, first, half);
        Build(left + 1, first + half, count - half);
        // A node's box is the union of its children's: the same as over its triangles.
        const TriangleMesh::Node& l = nodes[left];
        const TriangleMesh::Node& r = nodes[left + 1];
        for (int i = 0; i < 3; ++i) {
            n.bounds[i] = std::min(l.bounds[i], r.bounds[i]);
            n.bounds[3 + i] = std::max(l.bounds[3 + i], r.bounds[3 + i]);
        }
        n.first = left;
        n.count = 0;
        nodes[node] = n;
    }
};

// True when every edge is met exactly twice, once in each direction. Vertices at the same
// position count as one, so that a mesh exported with split vertices is still closed.
bool IsClosed(const std::vector<float>& vertices, const std::vector<uint32_t>& triangles)
{
    const uint32_t V = static_cast<uint32_t>(vertices.size() / 3);
    const uint32_t T = static_cast<uint32_t>(triangles.size() / 3);
    auto at = [&](uint32_t v) { return &vertices[size_t(v) * 3]; };
    std::vector<uint32_t> byPosition(V);
    for (uint32_t i = 0; i < V; ++i) byPosition[i] = i;
    std::sort(byPosition.begin(), byPosition.end(), [&](uint32_t a, uint32_t b) {
        const float *pa = at(a), *pb = at(b);
        if (pa[0] != pb[0]) return pa[0] < pb[0];
        if (pa[1] != pb[1]) return pa[1] < pb[1];
        if (pa[2] != pb[2]) return pa[2] < pb[2];
        return a < b;
    });
    std::vector<uint32_t> canonical(V);
    for (uint32_t k = 0; k < V; ++k) {
        const uint32_t v = byPosition[k];
        canonical[v] = v;
        if (k > 0) {
            const float *pa = at(byPosition[k - 1]), *pb = at(v);
            if (pa[0] == pb[0] && pa[1] == pb[1] && pa[2] == pb[2]) canonical[v] = canonical[byPosition[k - 1]];
        }
    }
    // Each directed edge as (lower, higher) vertex and its direction in the lowest bit: the mesh
    // is closed when the sorted list is made of pairs (e, forward), (e, backward), which also
    // rules out an edge used twice in the same direction.
    std::vector<uint64_t> edges;
    edges.reserve(size_t(T) * 3);
    for (uint32_t t = 0; t < T; ++t) {
        const uint32_t v[3] = {canonical[triangles[size_t(t) * 3]], canonical[triangles[size_t(t) * 3 + 1]],
                               canonical[triangles[size_t(t) * 3 + 2]]};
        if (v[0] == v[1] || v[1] == v[2] || v[0] == v[2]) continue; // no area, no edges
        for (int c = 0; c < 3; ++c) {
            const uint32_t a = v[c], b = v[(c + 1) % 3];
            const uint64_t lo = std::min(a, b), hi = std::max(a, b);
            edges.push_back((lo << 33) | (hi << 1) | (a < b ? 0u : 1u));
        }
    }
    if (edges.empty()) return false;
    std::sort(edges.begin(), edges.end());
    if (edges.size() % 2 != 0) return false;
    for (size_t i = 0; i < edges.size(); i += 2)
        if ((edges[i] & 1) != 0 || edges[i + 1] != (edges[i] | 1)) return false;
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
    const MeshInput in{desc.numVertices, desc.numTriangles, desc.pointStrideBytes, desc.triangleStrideBytes,
                       static_cast<const uint8_t*>(desc.points), static_cast<const uint8_t*>(desc.triangles),
                       desc.pointsBytes, desc.trianglesBytes};
    if (!in.Check(state.errors, "triangle mesh", true)) return false;
    if (desc.heightFieldVerticalAxis > kHeightFieldZ || !std::isfinite(desc.heightFieldVerticalExtent) ||
        !std::isfinite(desc.convexEdgeThreshold)) {
        Report(state.errors, kErrorDbWarning, "CookTriangle.cpp", __LINE__,
               "triangle mesh: height-field axis %u or extent or convex-edge threshold out of range",
               desc.heightFieldVerticalAxis);
        return false;
    }
    const uint32_t V = desc.numVertices, T = desc.numTriangles;
    // Vertices, triangles and their order alone would not fit a block: refused before any work
    // (which also keeps every vertex index below 2^31 for the edge keys of IsClosed).
    if (kTriangleFixedSize + uint64_t(V) * 12 + uint64_t(T) * 16 > UINT32_MAX) {
        Report(state.errors, kErrorDbWarning, "CookTriangle.cpp", __LINE__,
               "triangle mesh: the cooked block would exceed 4 GB");
        return false;
    }

    std::vector<float> vertices(size_t(V) * 3);
    for (uint32_t i = 0; i < V; ++i) in.Point(i, &vertices[size_t(i) * 3]);
    std::vector<uint32_t> triangles(size_t(T) * 3);
    for (uint32_t t = 0; t < T; ++t)
        for (uint32_t c = 0; c < 3; ++c) triangles[size_t(t) * 3 + c] = in.Index(t, c);

    float bounds[6];
    Bounds(vertices.data(), V, bounds);
    const double centre[3] = {0.5 * (double(bounds[0]) + bounds[3]), 0.5 * (double(bounds[1]) + bounds[4]),
                              0.5 * (double(bounds[2]) + bounds[5])};

    // Mass: a closed mesh is a solid of its enclosed volume; anything else (open, flat, or
    // closed around no volume) is a shell of its area and the shell thickness.
    MassIntegrator solid(centre), shell(centre);
    for (uint32_t t = 0; t < T; ++t) {
        const float* a = &vertices[size_t(triangles[t * 3 + 0]) * 3];
        const float* b = &vertices[size_t(triangles[t * 3 + 1]) * 3];
        const float* c = &vertices[size_t(triangles[t * 3 + 2]) * 3];
        solid.AddTetrahedron(a, b, c);
        shell.AddTriangleArea(a, b, c);
    }
    const double area = shell.Amount();
    const bool closed = IsClosed(vertices, triangles);
    const double enclosed = closed ? std::fabs(solid.Amount()) : 0.0;
    MassProperties mass;
    if (closed && enclosed > 1e-6 * area * std::sqrt(area)) solid.Finish(1.0, mass);
    else shell.Finish(state.params.shellThickness, mass);
    if (!std::isfinite(area) || !std::isfinite(enclosed) || !std::isfinite(mass.volume) ||
        !std::isfinite(mass.inertia[0]) || !std::isfinite(mass.inertia[1]) || !std::isfinite(mass.inertia[2])) {
        Report(state.errors, kErrorDbWarning, "CookTriangle.cpp", __LINE__,
               "triangle mesh: coordinates too large for its mass properties");
        return false;
    }

    // AABB tree over the triangles.
    std::vector<TreeItem> items(T);
    for (uint32_t t = 0; t < T; ++t) {
        items[t].triangle = t;
        for (int i = 0; i < 3; ++i) {
            const float a = vertices[size_t(triangles[t * 3 + 0]) * 3 + i];
            const float b = vertices[size_t(triangles[t * 3 + 1]) * 3 + i];
            const float c = vertices[size_t(triangles[t * 3 + 2]) * 3 + i];
            items[t].centroid[i] = (a + b + c) / 3.0f;
        }
    }
    std::vector<TriangleMesh::Node> nodes(1);
    nodes.reserve(size_t(T) / 2 + 2);
    TreeBuilder{items, vertices, triangles, nodes}.Build(0, 0, T);
    std::vector<uint32_t> order(T);
    for (uint32_t k = 0; k < T; ++k) order[k] = items[k].triangle;

    const uint64_t blockSize =
        kTriangleFixedSize + uint64_t(V) * 12 + uint64_t(T) * 12 + uint64_t(T) * 4 + uint64_t(nodes.size()) * kNodeSize;
    if (blockSize > UINT32_MAX) {
        Report(state.errors, kErrorDbWarning, "CookTriangle.cpp", __LINE__,
               "triangle mesh: the cooked block would exceed 4 GB");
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
    w.F32s(vertices.data(), vertices.size());
    w.U32s(triangles.data(), triangles.size());
    w.U32s(order.data(), order.size());
    for (const TriangleMesh::Node& n : nodes) {
        w.F32s(n.bounds, 6);
        w.U32(n.first);
        w.U32(n.count);
    }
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
