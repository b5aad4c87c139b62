/*
 * Serves the physics libraries' allocations from malloc and records each live block's size in a
 * map, with a running byte total. Realloc and Free move or drop those records, and the Get methods
 * read them. Every entry point takes the same recursive lock, which lets the debug MallocDebug
 * hold it while it calls Allocate.
 */
#include "physics/PhysicsAllocator.h"

#include "base/VxFormat.h"

#include <cstdlib>

namespace Physics {

PhysicsAllocator::PhysicsAllocator() = default;
PhysicsAllocator::~PhysicsAllocator() = default;

void* PhysicsAllocator::Allocate(size_t size)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    // A zero-byte request still gets a distinct one-byte block, recorded with size 0.
    void* block = std::malloc(size ? size : 1);
    if (block) {
        m_totalBytes += static_cast<uint32_t>(size);
        m_blocks[block] = static_cast<uint32_t>(size);
    }
    return block;
}

// The file, class and memory-type arguments are dropped here; only the three-argument form records
// a file name.
void* PhysicsAllocator::MallocDebug(size_t size, const char*, int, const char*, int) { return Allocate(size); }

void* PhysicsAllocator::MallocDebug(size_t size, const char* file, int)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    const std::u16string name = VxFormatText("%.511hs", file ? file : "");
    // At most 511 units are copied, so the terminator still fits in the 512-unit buffer.
    const size_t n = name.size() < 511 ? name.size() : 511;
    name.copy(m_lastFile, n);
    m_lastFile[n] = 0;
    return Allocate(size);
}

void* PhysicsAllocator::Malloc(size_t size, int) { return Allocate(size); }

void* PhysicsAllocator::Malloc(size_t size) { return Allocate(size); }

void* PhysicsAllocator::Realloc(void* block, size_t size)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    // The record is found before realloc runs, because afterwards the old address may no longer be
    // usable as a key. A null block makes this a fresh allocation.
    const auto old = block ? m_blocks.find(block) : m_blocks.end();
    void* result = std::realloc(block, size ? size : 1);
    // A failed resize leaves the old block in place, and so its record.
    if (!result) return nullptr;
    if (old != m_blocks.end()) {
        m_totalBytes -= old->second;
        m_blocks.erase(old);
    }
    // Example: growing a 100-byte block to 300 bytes lowers the total by 100 and raises it by 300,
    // whether or not the address moved.
    m_totalBytes += static_cast<uint32_t>(size);
    m_blocks[result] = static_cast<uint32_t>(size);
    return result;
}

void PhysicsAllocator::Free(void* block)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    // A block that is not in the map is still freed but leaves the total untouched. A null block
    // finds nothing, and std::free ignores it.
    const auto it = m_blocks.find(block);
    if (it != m_blocks.end()) {
        m_totalBytes -= it->second;
        m_blocks.erase(it);
    }
    std::free(block);
}

uint32_t PhysicsAllocator::GetTotalBytes() const
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    return m_totalBytes;
}

uint32_t PhysicsAllocator::GetBlockCount() const
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    return static_cast<uint32_t>(m_blocks.size());
}

uint32_t PhysicsAllocator::GetBlockSize(const void* block) const
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    const auto it = m_blocks.find(const_cast<void*>(block));
    return it == m_blocks.end() ? 0 : it->second;
}

std::u16string PhysicsAllocator::GetLastFile() const
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    return std::u16string(m_lastFile);
}

} // namespace Physics
