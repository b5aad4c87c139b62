// The run: command line -> run settings -> one processor per input -> exit code.
#pragma once

#include "VxContainers.h"
#include "VxString.h"

#include <cstdint>

struct RunSettings {
    VxDynArray<VxString> inputs;
    VxDynArray<VxString> options;
    VxString outputFolder;
    uint32_t platform = 0;
};

// Reads the arguments (argument 0 is the program name) into settings. Returns -1 when the
// run may go on, otherwise the exit code (1 for too few arguments, 2 for an unknown
// platform) after printing the message.
int ParseCommandLine(int argc, const char* const* argv, RunSettings& outSettings);

// Converts every input in order; returns the exit code (0, or 1 when a processor failed).
int RunInputs(const RunSettings& settings);

// The whole program: sets up the process-wide services, parses, runs.
int AssetProcessorMain(int argc, const char* const* argv);
