// A conversion: turns one input file into one or more output files.
#pragma once

#include "base/VxContainers.h"
#include "base/VxString.h"

#include <cstdint>

// Four-character platform codes: the little-endian bytes of the value spell the name.
constexpr uint32_t kPlatformPC = 0x20204350u;   // "PC  "
constexpr uint32_t kPlatformPS3 = 0x20335350u;  // "PS3 "
constexpr uint32_t kPlatformX360 = 0x30363358u; // "X360"

class IProcessor {
public:
    // A short name of the conversion ("evt", "mesh", ...), for reports.
    virtual const char* Name() const = 0;
    // The files Process writes for this input under outputFolder, known before it runs (the
    // run refuses outputs that would replace one of its inputs).
    virtual VxDynArray<VxString> OutputPaths(const VxString& inputPath, const VxString& outputFolder) const = 0;
    // Converts the input and writes its outputs under outputFolder (which ends in a
    // separator). False makes the run stop with a failure.
    virtual bool Process(const VxString& inputPath, const VxString& outputFolder) = 0;
    virtual ~IProcessor() = default;

    // The file name of a path: what follows its last separator.
    static VxString FileNameOf(const VxString& path)
    {
        const uint32_t separator = path.FindLastSeparator();
        return separator == VxString::npos ? path : path.Substring(separator + 1);
    }
};
