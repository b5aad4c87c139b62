// A conversion: turns one input file into one or more output files.
#pragma once

#include "VxString.h"

#include <cstdint>

// Four-character platform codes: the little-endian bytes of the value spell the name.
constexpr uint32_t kPlatformPC = 0x20204350u;   // "PC  "
constexpr uint32_t kPlatformPS3 = 0x20335350u;  // "PS3 "
constexpr uint32_t kPlatformX360 = 0x30363358u; // "X360"

class IProcessor {
public:
    // Converts the input and writes its outputs under outputFolder (which ends in a
    // separator). False makes the run stop with a failure.
    virtual bool Process(const VxString& inputPath, const VxString& outputFolder) = 0;
    virtual ~IProcessor() = default;
};
