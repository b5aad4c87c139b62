// The engine's memory report: every object that owns memory says how many bytes it holds.
#pragma once

#include <cstdint>

namespace Graphics {

class IMemoryFootprint {
public:
    virtual ~IMemoryFootprint() = default;
    // outBytes receives the object's byte count; outOther is zeroed.
    virtual void GetMemoryFootprint(uint32_t& outBytes, uint32_t& outOther) const = 0;
};

} // namespace Graphics
