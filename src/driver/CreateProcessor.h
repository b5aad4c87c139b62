// Chooses the conversion of an input from its name and the run's option words.
#pragma once

#include "processors/IProcessor.h"
#include "base/VxContainers.h"
#include "base/VxString.h"

// Why an input has no conversion.
enum class NoProcessor { None, UnknownKind, MeshWithoutOption };

// The processor for the input, or null (with the reason in *outWhy) when it is skipped; null
// with NoProcessor::None when there is no memory for it.
IProcessor* CreateProcessor(const VxString& inputPath, const VxDynArray<VxString>& options, uint32_t platform,
                            NoProcessor* outWhy = nullptr);

// The option words the processors read (case-sensitive).
extern const char16_t* const kOptionWords[2];
