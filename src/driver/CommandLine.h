// The command line: keywords (ASCII case folded), option words (exact), inputs, read into the
// settings of a run.
#pragma once

#include "driver/RunSettings.h"

// Reads the arguments (argument 0 is the program name) into settings. Returns -1 when the run
// may go on, otherwise the exit code after printing the message.
int ParseCommandLine(int argc, const char* const* argv, RunSettings& outSettings);
