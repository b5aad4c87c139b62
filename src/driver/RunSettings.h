// What a run is asked to do: the command line's reading of its arguments, taken by the run.
#pragma once

#include "base/VxContainers.h"
#include "base/VxString.h"

#include <cstdint>
#include <string>

struct RunSettings {
    VxDynArray<VxString> inputs;  // in the order given; each -indir folder's files in name order
    VxDynArray<VxString> options; // option words
    VxString outputFolder;        // ends in a separator
    uint32_t platform = 0;
    bool quiet = false;     // -quiet: warnings are not printed
    bool warningsFail = false; // -werror: an input with warnings fails
    bool keepGoing = false; // -keepgoing: every input is tried after a failure
    int jobs = 1;           // -jobs N: parallel worker processes
    VxString reportPath;    // -report FILE.json, empty for none
    std::string cacheLocation; // -cache LOCATION or ASSETPROC_CACHE: a folder or an http(s) URL
    bool planOnly = false;     // -plan: list the inputs whose outputs are missing or not current
    bool planNul = false;      // -print0: -plan ends each name with a NUL byte, not a line feed
};
