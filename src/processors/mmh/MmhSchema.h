// The .mmh schema as data (put on a writer by GFF::DefineSchema), and the names of the elements.
#pragma once

#include "processors/mmh/MmhContext.h"

#include <span>

namespace Kordane::Mmh {

// The MMH file's struct types in definition order; the last ("mdlh") is the top-level type.
std::span<const GFF::TypeSpec> MmhSchema();

} // namespace Kordane::Mmh
