// The user allocator handed to the physics SDK and the cooking library. It keeps every block it
// handed out with its size, under a lock: the physics libraries may call it from their own
// threads.
#pragma once

#include "physics/sdk/PhysSdk.h"

#include <cstdint>
#include <map>
#include <mutex>

namespace Physics {

class PhysicsAllocator : public PhysSdk::UserAllocator {
public:
    PhysicsAllocator();
    ~PhysicsAllocator() override;

    void* MallocDebug(size_t size, const char* file, int line, const char* className, int memoryType) override;
    void* MallocDebug(size_t size, const char* file, int line) override;
    void* Malloc(size_t size, int memoryType) override;
    void* Malloc(size_t size) override;
    void* Realloc(void* block, size_t size) override;
    void Free(void* block) override;
    void Check() override {}

    uint32_t GetTotalBytes() const;
    uint32_t GetBlockCount() const;
    // Size recorded for a block (0 when the block is not one of ours).
    uint32_t GetBlockSize(const void* block) const;
    // The source-file name given with the last three-argument debug allocation.
    std::u16string GetLastFile() const;

private:
    void* Allocate(size_t size);

    std::map<void*, uint32_t> m_blocks;
    uint32_t m_totalBytes = 0;
    char16_t m_lastFile[512] = {};
    mutable std::recursive_mutex m_lock;
};

} // namespace Physics
