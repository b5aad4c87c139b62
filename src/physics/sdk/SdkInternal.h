// Shared by the cooking library's sources: the cooked block header, byte-order writing and
// bounds-checked reading, descriptor reading and mass integration.
#pragma once

#include "physics/sdk/PhysSdk.h"

#include <bit>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace PhysSdk::Detail {

// Block kinds: four characters, stored as they stand in every byte order.
constexpr char kKindTriangleMesh[4] = {'K', 'T', 'R', 'I'};
constexpr char kKindConvexMesh[4] = {'K', 'C', 'V', 'X'};
constexpr char kKindClothMesh[4] = {'K', 'C', 'L', 'O'};

constexpr uint32_t kFormatVersion = 1;
constexpr uint32_t kHeaderSize = 16; // kind, platform, version, block size

// Fixed parts of the three blocks, header included.
constexpr uint32_t kTriangleFixedSize = 120;
constexpr uint32_t kConvexFixedSize = 96;
constexpr uint32_t kClothFixedSize = 48;

// Reports one problem to the sink (printf-style message).
void Report(OutputStream* sink, int code, const char* file, int line, const char* format, ...)
    __attribute__((format(printf, 5, 6)));

// Cooking state shared by the three cook operations.
struct CookingState {
    bool initialised = false;
    UserAllocator* allocator = nullptr;
    OutputStream* errors = nullptr;
    CookingParams params;
    // Threads a cook may use at most; 0 means as many as the machine runs at once. The cooked
    // bytes never depend on it.
    unsigned threads = 0;
};
CookingState& Cooking();

// Runs a piece of work on a thread of its own when one can be had, otherwise at once in the
// caller's. Wait() returns when it is done and throws what it threw.
class Helper {
public:
    Helper() = default;
    Helper(const Helper&) = delete;
    Helper& operator=(const Helper&) = delete;
    ~Helper();
    void Run(std::function<void()> work, bool ownThread);
    void Wait();

private:
    std::function<void()> m_work;
    std::thread m_thread;
    std::exception_ptr m_error;
};

// The threads a cook may use: CookingState::threads, or the machine's when that is 0.
unsigned CookThreads();

// Appends values in the target byte order; kinds and single bytes go as they are.
class BlockWriter {
public:
    // The bytes are not cleared first: every byte is written before the block is stored
    // (StoreBlock refuses a block that was not written exactly to its size).
    BlockWriter(const char kind[4], uint32_t platform, uint32_t blockSize)
        : m_bigEndian(platform != kTargetPC), m_bytes(new uint8_t[blockSize ? blockSize : 1]), m_size(blockSize)
    {
        if (blockSize >= 4) std::memcpy(m_bytes.get(), kind, 4);
        m_pos = 4;
        U32(platform);
        U32(kFormatVersion);
        U32(blockSize);
    }
    void U32(uint32_t v)
    {
        if (m_pos > m_size || m_size - m_pos < 4) {
            m_pos = m_size + 1; // overrun: the block is refused by StoreBlock
            return;
        }
        uint8_t* b = m_bytes.get() + m_pos;
        if (m_bigEndian) {
            b[0] = uint8_t(v >> 24); b[1] = uint8_t(v >> 16); b[2] = uint8_t(v >> 8); b[3] = uint8_t(v);
        } else {
            b[0] = uint8_t(v); b[1] = uint8_t(v >> 8); b[2] = uint8_t(v >> 16); b[3] = uint8_t(v >> 24);
        }
        m_pos += 4;
    }
    void F32(float f)
    {
        uint32_t v;
        std::memcpy(&v, &f, 4);
        U32(v);
    }
    void F32s(const float* f, size_t n) { Words(f, n); }
    void U32s(const uint32_t* v, size_t n) { Words(v, n); }
    // n 32-bit words (floats or unsigned integers, as the memory holds them), in one go: a copy
    // when the target's byte order is the machine's, otherwise each word reversed.
    void Words(const void* words, size_t n)
    {
        if (m_pos > m_size || (m_size - m_pos) / 4 < n) {
            m_pos = m_size + 1;
            return;
        }
        uint8_t* b = m_bytes.get() + m_pos;
        if (m_bigEndian == (std::endian::native == std::endian::big)) {
            if (n) std::memcpy(b, words, n * 4);
        } else {
            const uint8_t* in = static_cast<const uint8_t*>(words);
            for (size_t i = 0; i < n; ++i) {
                uint32_t v;
                std::memcpy(&v, in + i * 4, 4);
                v = (v >> 24) | ((v >> 8) & 0xff00u) | ((v << 8) & 0xff0000u) | (v << 24);
                std::memcpy(b + i * 4, &v, 4);
            }
        }
        m_pos += n * 4;
    }
    const uint8_t* Data() const { return m_bytes.get(); }
    size_t Size() const { return m_size; }
    // True when exactly the announced block size was written.
    bool Complete() const { return m_pos == m_size; }

private:
    bool m_bigEndian;
    std::unique_ptr<uint8_t[]> m_bytes;
    size_t m_size;
    size_t m_pos = 0;
};

// Reads values of a block held in memory; every read is checked against the end, and the
// first failure sticks (later reads give zero).
class BlockReader {
public:
    BlockReader(const uint8_t* bytes, size_t size) : m_bytes(bytes), m_size(size) {}

    // Checks the header against the expected kind; sets the byte order from the platform word.
    bool Header(const char kind[4], uint32_t& outPlatform, const char*& outError);

    uint32_t U32()
    {
        if (m_failed || m_size - m_offset < 4) {
            m_failed = true;
            return 0;
        }
        const uint8_t* b = m_bytes + m_offset;
        m_offset += 4;
        if (m_bigEndian) return uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
        return uint32_t(b[3]) << 24 | uint32_t(b[2]) << 16 | uint32_t(b[1]) << 8 | b[0];
    }
    float F32()
    {
        const uint32_t v = U32();
        float f;
        std::memcpy(&f, &v, 4);
        if (!std::isfinite(f)) m_failed = true;
        return f;
    }
    void F32s(float* f, size_t n)
    {
        for (size_t i = 0; i < n; ++i) f[i] = F32();
    }
    // True when `count` elements of `elementSize` bytes still fit.
    bool Fits(uint64_t count, uint32_t elementSize) const
    {
        return !m_failed && count <= (m_size - m_offset) / elementSize;
    }
    size_t Remaining() const { return m_size - m_offset; }
    bool Failed() const { return m_failed; }
    void Fail() { m_failed = true; }

private:
    const uint8_t* m_bytes;
    size_t m_size;
    size_t m_offset = 0;
    bool m_bigEndian = false;
    bool m_failed = false;
};

// Reads the points and triangles of a descriptor, whichever kind of mesh it describes. Check()
// validates counts, strides, pointers, finite coordinates and index ranges, reporting the first fault.
struct MeshInput {
    explicit MeshInput(const MeshDesc& desc)
        : numVertices(desc.numVertices), numTriangles(desc.numTriangles), pointStride(desc.pointStrideBytes),
          triangleStride(desc.triangleStrideBytes), points(static_cast<const uint8_t*>(desc.points)),
          triangles(static_cast<const uint8_t*>(desc.triangles)), pointsBytes(desc.pointsBytes),
          trianglesBytes(desc.trianglesBytes)
    {
    }

    uint32_t numVertices;
    uint32_t numTriangles;
    uint32_t pointStride;
    uint32_t triangleStride;
    const uint8_t* points;
    const uint8_t* triangles;
    size_t pointsBytes;
    size_t trianglesBytes;

    bool Check(OutputStream* sink, const char* what, bool trianglesRequired) const;
    void Point(uint32_t i, float out[3]) const { std::memcpy(out, points + size_t(i) * pointStride, 12); }
    uint32_t Index(uint32_t triangle, uint32_t corner) const
    {
        const uint8_t* p = triangles + size_t(triangle) * triangleStride;
        if (triangleStride == 6) {
            uint16_t v;
            std::memcpy(&v, p + corner * 2, 2);
            return v;
        }
        uint32_t v;
        std::memcpy(&v, p + corner * 4, 4);
        return v;
    }
};

// Integrates volume, first and second moments of solid tetrahedra (reference point, a, b, c)
// or of thin triangles, relative to a reference point; all in double precision.
class MassIntegrator {
public:
    explicit MassIntegrator(const double reference[3]) { std::memcpy(m_ref, reference, sizeof m_ref); }
    void AddTetrahedron(const float a[3], const float b[3], const float c[3]);
    void AddTriangleArea(const float a[3], const float b[3], const float c[3]);
    double Amount() const { return m_amount; }
    // Writes volume (amount x scale), centre of mass and inertia per unit density about it.
    void Finish(double scale, MassProperties& out) const;

private:
    // The corner relative to the reference point.
    void Relative(const float corner[3], double out[3]) const
    {
        for (int i = 0; i < 3; ++i) out[i] = corner[i] - m_ref[i];
    }
    // Adds a piece of `amount` with relative corners a, b, c: its first moment is amount / firstDivisor
    // times the corners' sum s, its second amount / secondDivisor (sum of v v^T over the corners + s s^T).
    void AddPiece(double amount, double firstDivisor, double secondDivisor, const double a[3], const double b[3],
                  const double c[3]);

    double m_ref[3];
    double m_amount = 0.0;     // volume or area
    double m_first[3] = {};    // first moment
    double m_second[3][3] = {}; // second moment
};

void Bounds(const float* xyz, size_t count, float outBounds[6]);

// Hands a finished block to the stream in one store.
bool StoreBlock(const BlockWriter& writer, Stream& stream, OutputStream* sink, const char* what);

} // namespace PhysSdk::Detail
