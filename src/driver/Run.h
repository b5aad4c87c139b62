// The run: command line -> run settings -> one processor per input -> exit code.
//
// Exit codes: 0 every input converted or skipped (and --help, --version); 1 a conversion failed,
// an output would replace an input, or no argument was given; 2 a usage error (an unknown
// keyword or platform, a keyword without its value, an input that does not exist, a folder that
// cannot be read).
#pragma once

#include "driver/RunSettings.h"

// Converts every input; returns the exit code.
int RunInputs(const RunSettings& settings);

// The whole program: sets up the process-wide services, parses, runs.
int AssetProcessorMain(int argc, const char* const* argv);
