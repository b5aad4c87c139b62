// Convex meshes: the hull of the points (Qhull), its face planes and mass properties, and the
// "KCVX" block (layout in docs/cooked-formats.md). Qhull stays inside this file.
#include "physics/sdk/SdkInternal.h"

extern "C" {
#include <libqhull_r/qhull_ra.h>
}

#include <algorithm>
#include <csetjmp>
#include <cstdio>

// The lines the log names for this file's reports: fixed numbers, so that an edit elsewhere in the
// file never changes what the log says.
constexpr int kLineConvexMeshTooMany = 240;
constexpr int kLineConvexMeshHullPoints = 268;
constexpr int kLineConvexMeshCoordinatesToo = 295;

namespace PhysSdk {

using namespace Detail;

namespace {

constexpr uint32_t kFaceSize = 24; // plane (four f32), first, count

struct Hull {
    std::vector<float> vertices; // xyz
    std::vector<ConvexMesh::Face> faces;
    std::vector<uint32_t> indices;
};

// One Qhull run. Errors go to a scratch file, never to the console, and come back as an exit
// code: Qhull's own error exit is caught with its jump buffer, during the run and while the
// result is read out.
class QhullRun {
public:
    QhullRun() : m_errors(std::tmpfile()) {}
    ~QhullRun()
    {
        if (m_started) {
            qh_freeqhull(&m_qh, !qh_ALL);
            int curlong = 0, totlong = 0;
            qh_memfreeshort(&m_qh, &curlong, &totlong);
        }
        if (m_errors) std::fclose(m_errors);
    }
    QhullRun(const QhullRun&) = delete;
    QhullRun& operator=(const QhullRun&) = delete;

    // Qhull's exit code (0 success), or -1 when no scratch file could be made.
    int Compute(std::vector<double>& coordinates, int count, const char* options)
    {
        if (!m_errors) return -1;
        char command[64];
        std::snprintf(command, sizeof command, "qhull %s", options);
        qh_zero(&m_qh, m_errors);
        m_started = true;
        return qh_new_qhull(&m_qh, 3, count, coordinates.data(), False, command, nullptr, m_errors);
    }

    // Reads the hull out: vertices in Qhull's order, faces with their planes and their corners
    // counter-clockwise seen from outside. False on a Qhull error while reading.
    bool Extract(Hull& out)
    {
        qhT* qh = &m_qh;
        std::vector<int32_t> slot(size_t(qh->vertex_id), -1);
        // Nothing with a destructor is created between here and the end of the jump's reach.
        qh->NOerrexit = False;
        if (setjmp(qh->errexit)) {
            qh->NOerrexit = True;
            return false;
        }
        vertexT* vertex;
        vertexT** vertexp;
        facetT* facet;
        FORALLvertices {
            slot[vertex->id] = static_cast<int32_t>(out.vertices.size() / 3);
            for (int i = 0; i < 3; ++i) out.vertices.push_back(static_cast<float>(vertex->point[i]));
        }
        FORALLfacets {
            setT* corners = qh_facet3vertex(qh, facet);
            const uint32_t first = static_cast<uint32_t>(out.indices.size());
            FOREACHvertex_(corners) out.indices.push_back(static_cast<uint32_t>(slot[vertex->id]));
            qh_settempfree(qh, &corners);
            const uint32_t count = static_cast<uint32_t>(out.indices.size()) - first;
            // Newell's normal of the polygon tells its winding; turn it outward.
            double n[3] = {0, 0, 0};
            for (uint32_t k = 0; k < count; ++k) {
                const float* p = &out.vertices[size_t(out.indices[first + k]) * 3];
                const float* q = &out.vertices[size_t(out.indices[first + (k + 1) % count]) * 3];
                n[0] += (double(p[1]) - q[1]) * (double(p[2]) + q[2]);
                n[1] += (double(p[2]) - q[2]) * (double(p[0]) + q[0]);
                n[2] += (double(p[0]) - q[0]) * (double(p[1]) + q[1]);
            }
            if (n[0] * facet->normal[0] + n[1] * facet->normal[1] + n[2] * facet->normal[2] < 0.0)
                std::reverse(out.indices.begin() + first, out.indices.end());
            ConvexMesh::Face face;
            for (int i = 0; i < 3; ++i) face.plane[i] = static_cast<float>(facet->normal[i]);
            face.plane[3] = static_cast<float>(facet->offset);
            face.first = first;
            face.count = count;
            out.faces.push_back(face);
        }
        qh->NOerrexit = True;
        return true;
    }

    double Volume()
    {
        qh_getarea(&m_qh, m_qh.facet_list);
        return m_qh.totvol;
    }

    // First line Qhull wrote about a failure.
    void Message(char* out, size_t size)
    {
        out[0] = 0;
        if (!m_errors) return;
        std::rewind(m_errors);
        if (!std::fgets(out, static_cast<int>(size), m_errors)) out[0] = 0;
        const size_t n = std::strlen(out);
        if (n && out[n - 1] == '\n') out[n - 1] = 0;
    }

private:
    qhT m_qh;
    FILE* m_errors;
    bool m_started = false;
};

// Points with no volume: one point, a segment, or a flat convex polygon (both sides as faces).
// False when the points are not flat after all.
bool DegenerateHull(const std::vector<float>& p, Hull& out)
{
    const size_t n = p.size() / 3;
    auto at = [&](size_t i) { return &p[i * 3]; };
    auto dist2 = [](const float* a, const float* b) {
        double d = 0;
        for (int i = 0; i < 3; ++i) d += (double(a[i]) - b[i]) * (double(a[i]) - b[i]);
        return d;
    };
    size_t i1 = 0;
    for (size_t i = 1; i < n; ++i)
        if (dist2(at(0), at(i)) > dist2(at(0), at(i1))) i1 = i;
    if (dist2(at(0), at(i1)) == 0.0) {
        out.vertices.assign(at(0), at(0) + 3);
        return true;
    }
    double u[3];
    const double len = std::sqrt(dist2(at(0), at(i1)));
    for (int i = 0; i < 3; ++i) u[i] = (double(at(i1)[i]) - at(0)[i]) / len;
    // Farthest point from the line through the first two.
    size_t i2 = 0;
    double best = 0.0;
    for (size_t i = 0; i < n; ++i) {
        double d[3], along = 0;
        for (int k = 0; k < 3; ++k) d[k] = double(at(i)[k]) - at(0)[k];
        for (int k = 0; k < 3; ++k) along += d[k] * u[k];
        const double off = d[0] * d[0] + d[1] * d[1] + d[2] * d[2] - along * along;
        if (off > best) {
            best = off;
            i2 = i;
        }
    }
    if (std::sqrt(best) <= 1e-7 * len) {
        // A segment: its two ends along the line.
        size_t lo = 0, hi = 0;
        double tlo = 0, thi = 0;
        for (size_t i = 0; i < n; ++i) {
            double t = 0;
            for (int k = 0; k < 3; ++k) t += (double(at(i)[k]) - at(0)[k]) * u[k];
            if (t < tlo) tlo = t, lo = i;
            if (t > thi) thi = t, hi = i;
        }
        out.vertices.insert(out.vertices.end(), at(lo), at(lo) + 3);
        out.vertices.insert(out.vertices.end(), at(hi), at(hi) + 3);
        return true;
    }
    double w[3], nrm[3], v[3];
    for (int k = 0; k < 3; ++k) w[k] = double(at(i2)[k]) - at(0)[k];
    nrm[0] = u[1] * w[2] - u[2] * w[1];
    nrm[1] = u[2] * w[0] - u[0] * w[2];
    nrm[2] = u[0] * w[1] - u[1] * w[0];
    const double nl = std::sqrt(nrm[0] * nrm[0] + nrm[1] * nrm[1] + nrm[2] * nrm[2]);
    for (double& x : nrm) x /= nl;
    v[0] = nrm[1] * u[2] - nrm[2] * u[1];
    v[1] = nrm[2] * u[0] - nrm[0] * u[2];
    v[2] = nrm[0] * u[1] - nrm[1] * u[0];
    for (size_t i = 0; i < n; ++i) {
        double off = 0;
        for (int k = 0; k < 3; ++k) off += (double(at(i)[k]) - at(0)[k]) * nrm[k];
        if (std::fabs(off) > 1e-5 * len) return false;
    }
    // Monotone-chain hull of the points in the plane's (u, v) coordinates.
    struct P2 {
        double x, y;
        size_t i;
    };
    std::vector<P2> q(n);
    for (size_t i = 0; i < n; ++i) {
        double d[3];
        for (int k = 0; k < 3; ++k) d[k] = double(at(i)[k]) - at(0)[k];
        q[i] = {d[0] * u[0] + d[1] * u[1] + d[2] * u[2], d[0] * v[0] + d[1] * v[1] + d[2] * v[2], i};
    }
    std::sort(q.begin(), q.end(), [](const P2& a, const P2& b) {
        return a.x < b.x || (a.x == b.x && (a.y < b.y || (a.y == b.y && a.i < b.i)));
    });
    auto cross = [](const P2& o, const P2& a, const P2& b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); };
    std::vector<P2> h(2 * n);
    size_t k = 0;
    for (size_t i = 0; i < n; ++i) {
        while (k >= 2 && cross(h[k - 2], h[k - 1], q[i]) <= 0) --k;
        h[k++] = q[i];
    }
    for (size_t i = n - 1, t = k + 1; i-- > 0;) {
        while (k >= t && cross(h[k - 2], h[k - 1], q[i]) <= 0) --k;
        h[k++] = q[i];
    }
    h.resize(k > 1 ? k - 1 : k);
    for (const P2& c : h) out.vertices.insert(out.vertices.end(), at(c.i), at(c.i) + 3);
    const uint32_t m = static_cast<uint32_t>(h.size());
    if (m < 3) return true;
    double d = 0;
    for (int c = 0; c < 3; ++c) d -= nrm[c] * at(0)[c];
    ConvexMesh::Face front{{float(nrm[0]), float(nrm[1]), float(nrm[2]), float(d)}, 0, m};
    ConvexMesh::Face back{{float(-nrm[0]), float(-nrm[1]), float(-nrm[2]), float(-d)}, m, m};
    for (uint32_t i = 0; i < m; ++i) out.indices.push_back(i);
    for (uint32_t i = m; i-- > 0;) out.indices.push_back(i);
    out.faces.push_back(front);
    out.faces.push_back(back);
    return true;
}

} // namespace

bool CookConvexMesh(const ConvexMeshDesc& desc, Stream& stream)
{
    CookingState& state = Cooking();
    if (!state.initialised) return false;
    // The descriptor's points and triangles, read as for every kind of mesh and checked before
    // anything is cooked from them.
    const MeshInput in(desc);
    if (!in.Check(state.errors, "convex mesh", false)) return false;
    if (desc.numVertices > uint32_t(INT32_MAX)) {
        Report(state.errors, kErrorDbWarning, "CookConvex.cpp", kLineConvexMeshTooMany, "convex mesh: too many vertices (%u)",
               desc.numVertices);
        return false;
    }
    const uint32_t V = desc.numVertices;

    Hull hull;
    bool flat = false;
    {
        std::vector<double> coordinates(size_t(V) * 3);
        for (uint32_t i = 0; i < V; ++i) {
            float p[3];
            in.Point(i, p);
            for (int k = 0; k < 3; ++k) coordinates[size_t(i) * 3 + k] = p[k];
        }
        QhullRun run;
        // Too few points, or points Qhull finds no volume in: a flat hull when they are flat.
        const int code = V >= 4 ? run.Compute(coordinates, static_cast<int>(V), "") : qh_ERRsingular;
        auto flatHull = [&] {
            std::vector<float> points(size_t(V) * 3);
            for (uint32_t i = 0; i < V; ++i) in.Point(i, &points[size_t(i) * 3]);
            return DegenerateHull(points, hull);
        };
        if (code != qh_ERRnone && flatHull()) {
            flat = true;
        } else if (code != qh_ERRnone || !run.Extract(hull)) {
            char message[256];
            run.Message(message, sizeof message);
            Report(state.errors, kErrorDbWarning, "CookConvex.cpp", kLineConvexMeshHullPoints,
                   "convex mesh: the hull of %u points could not be computed (code %d): %s", V, code, message);
            return false;
        }
    }

    // Mass properties: fans of every face against the centre of the hull's vertices.
    const size_t hv = hull.vertices.size() / 3;
    double centre[3] = {0, 0, 0};
    for (size_t i = 0; i < hv; ++i)
        for (int k = 0; k < 3; ++k) centre[k] += hull.vertices[i * 3 + k];
    for (double& c : centre) c /= double(hv);
    MassIntegrator solid(centre);
    for (const ConvexMesh::Face& f : flat ? std::vector<ConvexMesh::Face>() : hull.faces)
        for (uint32_t k = 1; k + 1 < f.count; ++k)
            solid.AddTetrahedron(&hull.vertices[size_t(hull.indices[f.first]) * 3],
                                 &hull.vertices[size_t(hull.indices[f.first + k]) * 3],
                                 &hull.vertices[size_t(hull.indices[f.first + k + 1]) * 3]);
    MassProperties mass;
    solid.Finish(1.0, mass);
    float bounds[6];
    Bounds(hull.vertices.data(), hv, bounds);
    bool finite = std::isfinite(mass.volume);
    for (float x : mass.inertia) finite = finite && std::isfinite(x);
    for (const ConvexMesh::Face& f : hull.faces)
        for (float x : f.plane) finite = finite && std::isfinite(x);
    if (!finite) {
        Report(state.errors, kErrorDbWarning, "CookConvex.cpp", kLineConvexMeshCoordinatesToo,
               "convex mesh: coordinates too large for its mass properties");
        return false;
    }

    const uint64_t blockSize = kConvexFixedSize + uint64_t(hv) * 12 + uint64_t(hull.faces.size()) * kFaceSize +
                               uint64_t(hull.indices.size()) * 4;
    BlockWriter w(kKindConvexMesh, state.params.targetPlatform, static_cast<uint32_t>(blockSize));
    w.U32(desc.flags);
    w.U32(static_cast<uint32_t>(hv));
    w.U32(static_cast<uint32_t>(hull.faces.size()));
    w.U32(static_cast<uint32_t>(hull.indices.size()));
    w.F32(mass.volume);
    w.F32s(mass.centreOfMass, 3);
    w.F32s(mass.inertia, 6);
    w.F32s(bounds, 6);
    w.F32s(hull.vertices.data(), hull.vertices.size());
    for (const ConvexMesh::Face& f : hull.faces) {
        w.F32s(f.plane, 4);
        w.U32(f.first);
        w.U32(f.count);
    }
    w.U32s(hull.indices.data(), hull.indices.size());
    return StoreBlock(w, stream, state.errors, "convex mesh");
}

bool QhullHullVolume(const float* xyz, uint32_t count, double& outVolume)
{
    outVolume = 0.0;
    if (count < 4 || count > uint32_t(INT32_MAX)) return false;
    std::vector<double> coordinates(xyz, xyz + size_t(count) * 3);
    QhullRun run;
    if (run.Compute(coordinates, static_cast<int>(count), "FA") != qh_ERRnone) return false;
    outVolume = run.Volume();
    return true;
}

bool LoadConvexMesh(const uint8_t* bytes, size_t size, ConvexMesh& out, const char*& outError)
{
    BlockReader r(bytes, size);
    if (!r.Header(kKindConvexMesh, out.platform, outError)) return false;
    outError = "damaged fixed part";
    out.flags = r.U32();
    const uint32_t V = r.U32(), F = r.U32(), I = r.U32();
    out.mass.volume = r.F32();
    r.F32s(out.mass.centreOfMass, 3);
    r.F32s(out.mass.inertia, 6);
    r.F32s(out.bounds, 6);
    if (r.Failed() || out.mass.volume < 0.0f) return false;
    outError = "counts do not match the bytes";
    const uint64_t need = uint64_t(V) * 12 + uint64_t(F) * kFaceSize + uint64_t(I) * 4;
    if (need != r.Remaining()) return false;
    out.vertices.resize(size_t(V) * 3);
    outError = "vertex coordinate not finite";
    r.F32s(out.vertices.data(), out.vertices.size());
    if (r.Failed()) return false;
    out.faces.resize(F);
    for (ConvexMesh::Face& f : out.faces) {
        r.F32s(f.plane, 4);
        f.first = r.U32();
        f.count = r.U32();
        if (r.Failed() || f.count < 3 || f.count > I || f.first > I - f.count) {
            outError = "damaged face";
            return false;
        }
    }
    out.faceIndices.resize(I);
    for (uint32_t& index : out.faceIndices) {
        index = r.U32();
        if (index >= V) {
            outError = "vertex index out of range";
            return false;
        }
    }
    if (r.Failed() || r.Remaining() != 0) return false;
    outError = nullptr;
    return true;
}

} // namespace PhysSdk
