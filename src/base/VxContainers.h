// The engine's containers with their fixed limits and assertion texts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <unordered_map>
#include <utility>
#include <vector>

// Reports shared by the containers (kept out of line so the templates stay small).
void VxDynArrayBadIndex(const void* array, size_t size, size_t index);
void VxDynArrayTooLong();
void VxArrayBadIndex();
void VxHashMapFull();
void VxAlignedReport(const char* message);

// Growable contiguous array. Growing past 0xFFFFFFFF / sizeof(T) elements asserts.
template <typename T>
class VxDynArray {
public:
    // For a 16-byte T this is 268435455 elements. Add and AddDefault report passing it and still
    // append, while Reserve and Resize report it and leave the array unchanged.
    static constexpr uint64_t kMaxElements = 0xFFFFFFFFull / sizeof(T);

    VxDynArray() = default;
    VxDynArray(std::initializer_list<T> items) : m_items(items) {}

    uint32_t Size() const { return static_cast<uint32_t>(m_items.size()); }
    // Elements that fit before the storage moves.
    size_t Capacity() const { return m_items.capacity(); }
    bool IsEmpty() const { return m_items.empty(); }
    T& operator[](size_t index)
    {
        // A bad index is reported, and a static default element is returned instead of touching
        // the storage.
        if (index >= m_items.size()) return BadIndex(index);
        return m_items[index];
    }
    const T& operator[](size_t index) const
    {
        // The const_cast only reaches BadIndex, which does not change the vector.
        if (index >= m_items.size()) return const_cast<VxDynArray*>(this)->BadIndex(index);
        return m_items[index];
    }
    T& Add(const T& item)
    {
        Grow(1);
        m_items.push_back(item);
        return m_items.back();
    }
    T& Add(T&& item)
    {
        Grow(1);
        m_items.push_back(std::move(item));
        return m_items.back();
    }
    // Appends `count` default elements and returns the index of the first.
    uint32_t AddDefault(size_t count = 1)
    {
        // Grow runs before the size is read, so first is the old size: on an array of 3,
        // AddDefault(2) returns 3, and the new elements sit at 3 and 4.
        Grow(count);
        const uint32_t first = Size();
        m_items.resize(m_items.size() + count);
        return first;
    }
    void Reserve(size_t count)
    {
        if (count > kMaxElements) VxDynArrayTooLong();
        else m_items.reserve(count);
    }
    void Resize(size_t count)
    {
        if (count > kMaxElements) VxDynArrayTooLong();
        else m_items.resize(count);
    }
    void RemoveLast() { if (!m_items.empty()) m_items.pop_back(); }
    void Clear() { m_items.clear(); }
    T* Data() { return m_items.data(); }
    const T* Data() const { return m_items.data(); }
    T* begin() { return m_items.data(); }
    T* end() { return m_items.data() + m_items.size(); }
    const T* begin() const { return m_items.data(); }
    const T* end() const { return m_items.data() + m_items.size(); }
    bool Contains(const T& item) const
    {
        for (const T& x : m_items)
            if (x == item) return true;
        return false;
    }

private:
    void Grow(size_t count)
    {
        if (m_items.size() + count > kMaxElements) VxDynArrayTooLong();
    }
    T& BadIndex(size_t index)
    {
        VxDynArrayBadIndex(this, m_items.size(), index);
        // There is one dummy for each element type, shared by every VxDynArray<T> and every bad
        // index.
        static T dummy{}; // what a resumed read gets
        return dummy;
    }

    std::vector<T> m_items;
};

// Array of 16-byte elements in 16-byte-aligned storage; grows 0, 16, 22, 31, 43, ...
template <typename T>
class VxAlignedDynArray {
    static_assert(sizeof(T) == 16, "VxAlignedDynArray holds 16-byte elements");

public:
    VxAlignedDynArray() = default;
    VxAlignedDynArray(const VxAlignedDynArray&) = delete;
    VxAlignedDynArray& operator=(const VxAlignedDynArray&) = delete;
    // Releases the block with the 16-byte alignment it was allocated with; before the first
    // Reserve the pointer is null, and deleting it does nothing.
    ~VxAlignedDynArray() { ::operator delete(m_data, std::align_val_t(16)); }

    uint32_t Size() const { return m_count; }
    uint32_t Capacity() const { return m_capacity; }
    T* Data() { return m_data; }
    const T* Data() const { return m_data; }
    T& operator[](uint32_t index)
    {
        if (index >= m_count) {
            VxDynArrayBadIndex(this, m_count, index);
            static T dummy{};
            return dummy;
        }
        return m_data[index];
    }

    // Reserve copies the existing elements into a fresh 16-byte-aligned block, then frees the old
    // one. A zero or shrinking request, or a failed allocation, is reported and returns false with
    // the array unchanged.
    bool Reserve(uint32_t capacity)
    {
        if (capacity == 0) {
            VxAlignedReport("Must allocate more than zero memory");
            return false;
        }
        // A capacity equal to the count is accepted.
        if (capacity < m_count) {
            VxAlignedReport("Don't reallocate if unnecessary");
            return false;
        }
        T* fresh = static_cast<T*>(::operator new(static_cast<size_t>(capacity) * sizeof(T), std::align_val_t(16), std::nothrow));
        if (!fresh) {
            VxAlignedReport("Allocate failed");
            return false;
        }
        // The fresh block is raw storage, so the elements are built in it with placement new.
        for (uint32_t i = 0; i < m_count; ++i) new (fresh + i) T(m_data[i]);
        ::operator delete(m_data, std::align_val_t(16));
        m_data = fresh;
        m_capacity = capacity;
        return true;
    }

    void Add(const T& item)
    {
        if (m_count > m_capacity) VxAlignedReport("Exceeded bounds");
        if (m_count == m_capacity) {
            // The growth is the truncated float product: 16 * 1.414 = 22.6 gives 22, 22 * 1.414 =
            // 31.1 gives 31, and 31 gives 43. If Reserve fails, the item is dropped.
            const uint32_t next = m_capacity == 0 ? 16u : static_cast<uint32_t>(static_cast<float>(m_capacity) * 1.414f);
            if (!Reserve(next)) return;
        }
        new (m_data + m_count) T(item);
        ++m_count;
    }

private:
    T* m_data = nullptr;
    uint32_t m_count = 0;
    uint32_t m_capacity = 0;
};

// Hash map. Inserting into a full map asserts "Map is full". Iteration order is not
// defined: never let it decide an output.
template <typename K, typename V, typename H = std::hash<K>>
class VxHashMap {
public:
    static constexpr size_t kMaxEntries = 0xFFFFFFFFu;

    uint32_t Size() const { return static_cast<uint32_t>(m_map.size()); }
    V* Find(const K& key)
    {
        auto it = m_map.find(key);
        return it == m_map.end() ? nullptr : &it->second;
    }
    const V* Find(const K& key) const
    {
        auto it = m_map.find(key);
        return it == m_map.end() ? nullptr : &it->second;
    }
    bool Contains(const K& key) const { return m_map.find(key) != m_map.end(); }
    // Inserts or replaces; returns the stored value.
    V& Set(const K& key, V value)
    {
        auto it = m_map.find(key);
        if (it != m_map.end()) {
            it->second = std::move(value);
            return it->second;
        }
        // Only new keys meet the limit: at it, Set reports and returns a shared static V, while
        // replacing the value of an existing key still works.
        if (m_map.size() >= kMaxEntries) {
            VxHashMapFull();
            static V dummy{};
            return dummy;
        }
        return m_map.emplace(key, std::move(value)).first->second;
    }
    bool Remove(const K& key) { return m_map.erase(key) != 0; }
    void Clear() { m_map.clear(); }
    void Reserve(size_t n) { m_map.reserve(n); }
    template <typename F>
    void ForEach(F&& f) const
    {
        for (const auto& kv : m_map) f(kv.first, kv.second);
    }

private:
    std::unordered_map<K, V, H> m_map;
};

// Fixed array with a checked index.
template <typename T, size_t N>
class VxArray {
public:
    T& operator[](size_t index)
    {
        // A bad index is reported, and a static default T, one per T and N, is returned instead.
        if (index >= N) {
            VxArrayBadIndex();
            static T dummy{};
            return dummy;
        }
        return m_items[index];
    }
    // The const overload casts away const to share the checked lookup, then returns the element as
    // const.
    const T& operator[](size_t index) const { return const_cast<VxArray&>(*this)[index]; }
    static constexpr size_t Size() { return N; }
    T* Data() { return m_items; }

private:
    // The {} value-initialises every element, so a new VxArray of numbers or pointers holds zeros.
    T m_items[N]{};
};
