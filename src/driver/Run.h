// The run: command line -> run settings -> one processor per input -> exit code.
//
// Exit codes: 0 every input converted or skipped (and --help, --version); 1 a conversion failed,
// an output would replace an input, or no argument was given; 2 a usage error (an unknown
// keyword or platform, a keyword without its value, an input that does not exist, a folder that
// cannot be read).
#pragma once

#include "base/VxContainers.h"
#include "base/VxString.h"

#include <cstdint>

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

// Reads the arguments (argument 0 is the program name) into settings. Returns -1 when the run
// may go on, otherwise the exit code after printing the message.
int ParseCommandLine(int argc, const char* const* argv, RunSettings& outSettings);

// Converts every input; returns the exit code.
int RunInputs(const RunSettings& settings);

// The whole program: sets up the process-wide services, parses, runs.
int AssetProcessorMain(int argc, const char* const* argv);
