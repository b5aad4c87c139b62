// The two walks of a model hierarchy's document: every element the walk knows becomes a struct
// of its type, linked into its parent's children in document order, and its handler fills it
// after its children are done.
#pragma once

#include "processors/mmh/MmhContext.h"

namespace Kordane::Mmh {

// The MMH walk from the document element, which fills the top-level struct of ctx.writer.
void WalkMmh(Context& ctx, const XML_Document_Node& root);
// The PHY walk: the model's name, the mesh hierarchies leading to collision objects, and the
// collision objects with their shapes and joints.
void WalkPhy(Context& ctx, const XML_Document_Node& root);

} // namespace Kordane::Mmh
