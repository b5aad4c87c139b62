// The schema tables of the model hierarchy's two files, in definition order.
#pragma once

#include "gff/GFFSchema.h"

#include <span>

namespace Kordane::Mmh {

// The .mmh schema; the last type ("mdlh") is the top-level type.
std::span<const GFF::TypeSpec> MmhSchema();
// The .phy schema; ends with "mshh" and the top-level "mdlh".
std::span<const GFF::TypeSpec> PhySchema();

} // namespace Kordane::Mmh
