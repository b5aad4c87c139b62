#pragma once

#include "IProcessor.h"
#include "VxContainers.h"
#include "VxString.h"

// Picks the processor for one input from its name and the run's option words; null when no
// processor takes it (printing "No processor found for file [..]" unless it is a mesh input
// without "mmdtogff"). The caller owns the result.
IProcessor* CreateProcessor(const VxString& inputPath, const VxDynArray<VxString>& options, uint32_t platform);
