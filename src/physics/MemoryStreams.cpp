/*
 * Byte streams for cooked physics data. MemoryWriteStream owns a block that grows by replacing it:
 * a new block is allocated, the used bytes are copied and the old block is freed. MemoryReadStream
 * walks a block it does not own, with a cursor that stops at the end. MemoryStream owns a heap
 * MemoryWriteStream and forwards stores to it. CreateReadStream reads a MemoryStream's used bytes
 * in place, so that read stream is valid only while the MemoryStream lives and no further store
 * makes the buffer grow.
 */
#include "physics/MemoryStreams.h"

#include "base/VxLog.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace Physics {

namespace {

constexpr int kLineWriteRead = 40;
constexpr int kLineWriteGrowth = 60;
constexpr int kLineReadNoData = 130;
constexpr int kLineReadPastEnd = 150;
constexpr int kLineReadWrite = 170;
constexpr int kLineCreateWrite = 200;

// Blocks come from the foundation's allocator; before any SDK exists, from the general heap
// that allocator uses too.
void* AllocateBlock(uint32_t size)
{
    PhysSdk::Foundation* foundation = PhysSdk::GetFoundationSdk();
    if (foundation && foundation->GetAllocator()) return foundation->GetAllocator()->Malloc(size, 0);
    // Zero bytes are asked for as one, so a zero-size request can still return a usable block.
    return std::malloc(size ? size : 1);
}

void FreeBlock(void* block)
{
    PhysSdk::Foundation* foundation = PhysSdk::GetFoundationSdk();
    if (foundation && foundation->GetAllocator()) foundation->GetAllocator()->Free(block);
    else std::free(block);
}

// Assert returns here. The read overrides then use the comma operator to return zero.
void ReadNotSupported() { Assert(u"MemoryWriteStream", kLineWriteRead, "MemoryWriteStream - Read not supported"); }
void WriteNotSupported() { Assert(u"MemoryReadStream", kLineReadWrite, "MemoryReadStream - Write not supported"); }

} // namespace

// ---- MemoryWriteStream -----------------------------------------------------------------------

MemoryWriteStream::~MemoryWriteStream()
{
    if (m_buffer) FreeBlock(m_buffer);
}

uint8_t MemoryWriteStream::ReadByte() const { return ReadNotSupported(), 0; }
uint16_t MemoryWriteStream::ReadWord() const { return ReadNotSupported(), 0; }
uint32_t MemoryWriteStream::ReadDword() const { return ReadNotSupported(), 0; }
float MemoryWriteStream::ReadFloat() const { return ReadNotSupported(), 0.0f; }
double MemoryWriteStream::ReadDouble() const { return ReadNotSupported(), 0.0; }
void MemoryWriteStream::ReadBuffer(void*, uint32_t) const { ReadNotSupported(); }

MemoryWriteStream& MemoryWriteStream::StoreByte(uint8_t value) { return StoreBuffer(&value, 1); }
MemoryWriteStream& MemoryWriteStream::StoreWord(uint16_t value) { return StoreBuffer(&value, 2); }
MemoryWriteStream& MemoryWriteStream::StoreDword(uint32_t value) { return StoreBuffer(&value, 4); }
MemoryWriteStream& MemoryWriteStream::StoreFloat(float value) { return StoreBuffer(&value, 4); }
MemoryWriteStream& MemoryWriteStream::StoreDouble(double value) { return StoreBuffer(&value, 8); }

MemoryWriteStream& MemoryWriteStream::StoreBuffer(const void* source, uint32_t n)
{
    // A zero-length store allocates nothing, so a stream that only gets empty stores keeps a null
    // buffer.
    if (n == 0) return *this;
    // The sum is taken in 64 bits so that used + n cannot wrap before the comparison.
    if (uint64_t(m_used) + n > m_capacity) {
        // For example, a first store of 100 bytes gets 4096 and a first store of 5000 gets 5000.
        // With capacity 4096 and 4000 used, a 200-byte store grows the block to 4096 + 4000 + 200
        // = 8296.
        const uint64_t grown = m_capacity == 0 ? (n < 4096 ? 4096 : n) : uint64_t(m_capacity) + m_used + n;
        // Past 4 GB the counts would wrap: nothing is stored.
        uint8_t* block = grown <= UINT32_MAX ? static_cast<uint8_t*>(AllocateBlock(static_cast<uint32_t>(grown))) : nullptr;
        // When this fails, the old buffer and counts stay as they were and these bytes are dropped
        // after the assertion.
        if (!block) {
            Assert(u"MemoryWriteStream", kLineWriteGrowth, "MemoryWriteStream - Couldn't grow to [%llu] bytes",
                   static_cast<unsigned long long>(grown));
            return *this;
        }
        if (m_buffer) {
            // Only the used bytes are copied, not the whole old capacity.
            std::memcpy(block, m_buffer, m_used);
            FreeBlock(m_buffer);
        }
        ++m_growths;
        m_buffer = block;
        m_capacity = static_cast<uint32_t>(grown);
    }
    std::memcpy(m_buffer + m_used, source, n);
    m_used += n;
    return *this;
}

MemoryWriteStream* MemoryWriteStream::Clone() const
{
    MemoryWriteStream* copy = new (std::nothrow) MemoryWriteStream();
    if (!copy) return nullptr;
    // The copy gets the full capacity, so later stores grow at the same points as in the source.
    // With capacity zero, the copy's buffer stays null.
    if (m_capacity) {
        copy->m_buffer = static_cast<uint8_t*>(AllocateBlock(m_capacity));
        if (!copy->m_buffer) {
            delete copy;
            return nullptr;
        }
        if (m_used) std::memcpy(copy->m_buffer, m_buffer, m_used);
    }
    copy->m_capacity = m_capacity;
    copy->m_used = m_used;
    copy->m_growths = m_growths;
    return copy;
}

void MemoryWriteStream::GetMemoryFootprint(uint32_t& outBytes, uint32_t& outOther) const
{
    // Counts the whole allocated capacity, not only the used bytes, plus a fixed 24.
    outBytes = 24 + m_capacity;
    outOther = 0;
}

// ---- MemoryReadStream ------------------------------------------------------------------------

MemoryReadStream::MemoryReadStream(const uint8_t* data, uint32_t size) : m_start(data), m_cursor(data), m_size(size)
{
    if (!data) {
        Assert(u"MemoryReadStream", kLineReadNoData, "MemoryReadStream - No data to read");
        // With size zero, every read fails the past-end check. m_start stays null, and ReadInPlace
        // tests for that.
        m_size = 0; // a resumed run reads nothing from nowhere
    }
}

bool MemoryReadStream::Take(void* destination, uint32_t n) const
{
    const uint32_t offset = static_cast<uint32_t>(m_cursor - m_start);
    // The cursor never passes m_size, so m_size - offset cannot underflow. Comparing n with the
    // remaining count avoids the overflow that offset + n could give. For example, size 10, offset
    // 8 and n 4: 4 > 2, so the read fails.
    if (n > m_size - offset) {
        Assert(u"MemoryReadStream", kLineReadPastEnd, "Read past end of the buffer.");
        // The destination is zeroed so the caller sees zeros and not stale bytes. The cursor does
        // not move.
        if (destination && n) std::memset(destination, 0, n);
        return false;
    }
    if (n) std::memcpy(destination, m_cursor, n);
    m_cursor += n;
    return true;
}

uint8_t MemoryReadStream::ReadByte() const
{
    uint8_t v = 0;
    Take(&v, 1);
    return v;
}
uint16_t MemoryReadStream::ReadWord() const
{
    uint16_t v = 0;
    Take(&v, 2);
    return v;
}
uint32_t MemoryReadStream::ReadDword() const
{
    uint32_t v = 0;
    Take(&v, 4);
    return v;
}
float MemoryReadStream::ReadFloat() const
{
    float v = 0;
    Take(&v, 4);
    return v;
}
double MemoryReadStream::ReadDouble() const
{
    double v = 0;
    Take(&v, 8);
    return v;
}
void MemoryReadStream::ReadBuffer(void* destination, uint32_t size) const { Take(destination, size); }

MemoryReadStream& MemoryReadStream::StoreByte(uint8_t) { return WriteNotSupported(), *this; }
MemoryReadStream& MemoryReadStream::StoreWord(uint16_t) { return WriteNotSupported(), *this; }
MemoryReadStream& MemoryReadStream::StoreDword(uint32_t) { return WriteNotSupported(), *this; }
MemoryReadStream& MemoryReadStream::StoreFloat(float) { return WriteNotSupported(), *this; }
MemoryReadStream& MemoryReadStream::StoreDouble(double) { return WriteNotSupported(), *this; }
MemoryReadStream& MemoryReadStream::StoreBuffer(const void*, uint32_t) { return WriteNotSupported(), *this; }

uint32_t MemoryReadStream::GetReadableBytes() const { return m_size - static_cast<uint32_t>(m_cursor - m_start); }

const uint8_t* MemoryReadStream::ReadInPlace(uint32_t size) const
{
    // The pointer is into the caller's block, so it is valid only as long as that block is.
    if (!m_start || size > GetReadableBytes()) return nullptr;
    const uint8_t* bytes = m_cursor;
    m_cursor += size;
    return bytes;
}

// ---- MemoryStream ----------------------------------------------------------------------------

MemoryStream::MemoryStream() : m_write(new (std::nothrow) MemoryWriteStream())
{
    // When this fails, m_write stays null. Every store is then a no-op, GetData is null and
    // GetSize is zero.
    if (!m_write) Assert(u"MemoryStream", kLineCreateWrite, "Error creating MemoryWriteStream");
}

MemoryStream::~MemoryStream() { delete m_write; }

void MemoryStream::GetMemoryFootprint(uint32_t& outBytes, uint32_t& outOther) const
{
    uint32_t inner = 0, other = 0;
    if (m_write) m_write->GetMemoryFootprint(inner, other);
    // The wrapper adds a fixed 8 to the write stream's own count, or to zero when there is none.
    outBytes = 8 + inner;
    outOther = 0;
}

MemoryStream& MemoryStream::StoreByte(uint8_t value)
{
    if (m_write) m_write->StoreByte(value);
    return *this;
}
MemoryStream& MemoryStream::StoreWord(uint16_t value)
{
    if (m_write) m_write->StoreWord(value);
    return *this;
}
MemoryStream& MemoryStream::StoreDword(uint32_t value)
{
    if (m_write) m_write->StoreDword(value);
    return *this;
}
MemoryStream& MemoryStream::StoreFloat(float value)
{
    if (m_write) m_write->StoreFloat(value);
    return *this;
}
MemoryStream& MemoryStream::StoreDouble(double value)
{
    if (m_write) m_write->StoreDouble(value);
    return *this;
}
MemoryStream& MemoryStream::StoreBuffer(const void* source, uint32_t size)
{
    if (m_write) m_write->StoreBuffer(source, size);
    return *this;
}

MemoryStream* MemoryStream::Clone() const
{
    MemoryWriteStream* write = m_write ? m_write->Clone() : nullptr;
    // A null m_write or a failed copy gives null. When the wrapper allocation fails, the cloned
    // write stream is deleted so nothing leaks.
    if (!write) return nullptr;
    MemoryStream* copy = new (std::nothrow) MemoryStream(write);
    if (!copy) delete write;
    return copy;
}

// A stream with nothing stored has a null buffer, so this constructor asserts "No data to read"
// and yields an empty reader.
MemoryReadStream CreateReadStream(const MemoryStream& stream) { return MemoryReadStream(stream.GetData(), stream.GetSize()); }

} // namespace Physics
