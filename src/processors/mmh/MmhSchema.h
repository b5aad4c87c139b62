// The .mmh schema as data, the definition step that puts a schema on a writer, and the names
// of the elements.
#pragma once

#include "processors/mmh/MmhContext.h"

#include <span>

namespace Kordane::Mmh {

// The MMH file's struct types in definition order; the last ("mdlh") is the top-level type.
std::span<const TypeSpec> MmhSchema();

// Defines every type of `schema` on ctx.writer in table order, the last one as the top-level
// struct type (which also creates the top-level struct), and records each (code, index) in
// ctx.definedTypes. ctx.definedTypes is cleared first.
void DefineSchema(Context& ctx, std::span<const TypeSpec> schema);

} // namespace Kordane::Mmh
