// The .phy schema and the handlers of collision objects, shapes, joints and cloth.
#pragma once

#include "processors/mmh/MmhContext.h"

#include <span>

namespace Kordane::Mmh {

// The .phy schema in definition order; ends with "mshh" and the top-level "mdlh".
std::span<const GFF::TypeSpec> PhySchema();

// .phy walk
void HandleCollisionObject(Context& ctx, const XML_Document_Node& e, GFFWriter::StructHandle* s);
void HandleShape(Context& ctx, const XML_Document_Node& e, GFFWriter::StructHandle* s);
void HandleVertexData(Context& ctx, const XML_Document_Node& e, GFFWriter::StructHandle* s);
void HandleIndexData(Context& ctx, const XML_Document_Node& e, GFFWriter::StructHandle* s);
void HandleJoint(Context& ctx, const XML_Document_Node& e, GFFWriter::StructHandle* s);

// .mmh walk (cloth)
void HandleNodeCloth(Context& ctx, const XML_Document_Node& e, GFFWriter::StructHandle* s);
void HandleMeshGroup(Context& ctx, const XML_Document_Node& e, GFFWriter::StructHandle* s);
void HandleClothAttachment(Context& ctx, const XML_Document_Node& e, GFFWriter::StructHandle* s);
void HandleVertexMasses(Context& ctx, const XML_Document_Node& e, GFFWriter::StructHandle* s);
void HandleVertexFlags(Context& ctx, const XML_Document_Node& e, GFFWriter::StructHandle* s);

} // namespace Kordane::Mmh
