// The streams cooked bytes pass through. A MemoryWriteStream owns a growing byte block (its
// memory comes from the physics foundation's allocator); a MemoryReadStream reads a block it
// does not own and never past its end; a MemoryStream is the owned container that cooking fills
// and that the processors copy into their output and delete.
#pragma once

#include "physics/MemoryFootprint.h"
#include "physics/sdk/PhysSdk.h"

#include <cstdint>

namespace Physics {

class MemoryWriteStream : public PhysSdk::Stream, public Graphics::IMemoryFootprint {
public:
    MemoryWriteStream() = default;
    ~MemoryWriteStream() override;
    MemoryWriteStream(const MemoryWriteStream&) = delete;
    MemoryWriteStream& operator=(const MemoryWriteStream&) = delete;

    // Reading is not supported: each read asserts and yields zero.
    uint8_t ReadByte() const override;
    uint16_t ReadWord() const override;
    uint32_t ReadDword() const override;
    float ReadFloat() const override;
    double ReadDouble() const override;
    void ReadBuffer(void* destination, uint32_t size) const override;
    MemoryWriteStream& StoreByte(uint8_t value) override;
    MemoryWriteStream& StoreWord(uint16_t value) override;
    MemoryWriteStream& StoreDword(uint32_t value) override;
    MemoryWriteStream& StoreFloat(float value) override;
    MemoryWriteStream& StoreDouble(double value) override;
    // Grows to max(n, 4096) bytes first, later to capacity + used + n bytes.
    MemoryWriteStream& StoreBuffer(const void* source, uint32_t size) override;
    uint32_t GetReadableBytes() const override { return 0; }
    // A copy with the same capacity, used count and growths; null when memory runs out.
    virtual MemoryWriteStream* Clone() const;

    void GetMemoryFootprint(uint32_t& outBytes, uint32_t& outOther) const override;

    const uint8_t* GetBuffer() const { return m_buffer; }
    uint32_t GetCapacity() const { return m_capacity; }
    uint32_t GetUsed() const { return m_used; }
    uint32_t GetGrowths() const { return m_growths; }

private:
    uint8_t* m_buffer = nullptr;
    uint32_t m_capacity = 0;
    uint32_t m_used = 0;
    uint32_t m_growths = 0;
};

class MemoryReadStream : public PhysSdk::Stream {
public:
    // Asserts when data is null (the stream then holds nothing).
    MemoryReadStream(const uint8_t* data, uint32_t size);

    // A read that would pass the end asserts, reads nothing, yields zero and leaves the
    // cursor where it was.
    uint8_t ReadByte() const override;
    uint16_t ReadWord() const override;
    uint32_t ReadDword() const override;
    float ReadFloat() const override;
    double ReadDouble() const override;
    void ReadBuffer(void* destination, uint32_t size) const override;
    // Writing is not supported: each store asserts.
    MemoryReadStream& StoreByte(uint8_t value) override;
    MemoryReadStream& StoreWord(uint16_t value) override;
    MemoryReadStream& StoreDword(uint32_t value) override;
    MemoryReadStream& StoreFloat(float value) override;
    MemoryReadStream& StoreDouble(double value) override;
    MemoryReadStream& StoreBuffer(const void* source, uint32_t size) override;
    uint32_t GetReadableBytes() const override;
    // The bytes are in memory: a pointer to the next `size` of them, taken; past the end, null
    // and nothing taken (no assertion: the caller reads a copy instead).
    const uint8_t* ReadInPlace(uint32_t size) const override;

    const uint8_t* GetStart() const { return m_start; }
    uint32_t GetSize() const { return m_size; }
    uint32_t GetOffset() const { return static_cast<uint32_t>(m_cursor - m_start); }

private:
    bool Take(void* destination, uint32_t n) const;

    const uint8_t* m_start;
    mutable const uint8_t* m_cursor;
    uint32_t m_size;
};

class MemoryStream : public Graphics::IMemoryFootprint {
public:
    // Asserts "Error creating MemoryWriteStream" when the write stream cannot be made.
    MemoryStream();
    ~MemoryStream() override;
    MemoryStream(const MemoryStream&) = delete;
    MemoryStream& operator=(const MemoryStream&) = delete;

    void GetMemoryFootprint(uint32_t& outBytes, uint32_t& outOther) const override;
    virtual MemoryStream& StoreByte(uint8_t value);
    virtual MemoryStream& StoreWord(uint16_t value);
    virtual MemoryStream& StoreDword(uint32_t value);
    virtual MemoryStream& StoreFloat(float value);
    virtual MemoryStream& StoreDouble(double value);
    virtual MemoryStream& StoreBuffer(const void* source, uint32_t size);
    // Null when memory runs out.
    virtual MemoryStream* Clone() const;

    MemoryWriteStream* GetWriteStream() const { return m_write; }
    const uint8_t* GetData() const { return m_write ? m_write->GetBuffer() : nullptr; }
    uint32_t GetSize() const { return m_write ? m_write->GetUsed() : 0; }

private:
    explicit MemoryStream(MemoryWriteStream* write) : m_write(write) {}
    MemoryWriteStream* m_write;
};

// A read stream over the written bytes (start = buffer, size = used).
MemoryReadStream CreateReadStream(const MemoryStream& stream);

} // namespace Physics
