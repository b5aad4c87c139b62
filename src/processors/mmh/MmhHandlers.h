// The handlers of the placement, attribute and export elements, the scene nodes and the particle
// emitters, and the field writers they share.
#pragma once

#include "processors/mmh/MmhContext.h"

#include "gff/GFFFormat.h"
#include "base/VxLog.h"

namespace Kordane::Mmh {

inline constexpr const char16_t* kSource = u"ProcessorMmh";

// Field writers: no struct (an element walked without one) writes nothing.
inline void SetString(Context& ctx, GFFWriter::StructHandle* s, uint32_t label, std::u16string_view value)
{
    if (s) s->SetReference(s->FindField(label), ctx.writer->CreateString(value));
}
template <typename T>
inline void SetValue(GFFWriter::StructHandle* s, uint32_t label, const T& value)
{
    if (s) s->Set(s->FindField(label), value);
}

// Placement, attributes and exports of every node.
void HandleTranslation(Context& ctx, const XML_Document_Node& e, GFFWriter::StructHandle* s);
void HandleRotation(Context& ctx, const XML_Document_Node& e, GFFWriter::StructHandle* s);
void HandleBoundingBox(Context& ctx, const XML_Document_Node& e, GFFWriter::StructHandle* s);
void HandleAttribute(Context& ctx, const XML_Document_Node& e, GFFWriter::StructHandle* s);
void HandleExport(Context& ctx, const XML_Document_Node& e, GFFWriter::StructHandle* s);
// The controller type code of "ControllerType" and the object node variable type of "TagName"
// (0xFFFFFFFF, after a warning, for an unknown value).
uint32_t ControllerTypeCode(const VxString& value);
uint32_t ObjectNodeVariableType(const VxString& value);

// Scene nodes. The model and mesh hierarchy handlers come in two forms: the full one of the MMH
// file and the name-only one of the PHY file.
void HandleModelHierarchy(Context& ctx, const XML_Document_Node& e, GFFWriter::StructHandle* s);
void HandleModelHierarchyName(Context& ctx, const XML_Document_Node& e, GFFWriter::StructHandle* s);
void HandleMeshHierarchy(Context& ctx, const XML_Document_Node& e, GFFWriter::StructHandle* s);
void HandleMeshHierarchyName(Context& ctx, const XML_Document_Node& e, GFFWriter::StructHandle* s);
void HandlePointLight(Context& ctx, const XML_Document_Node& e, GFFWriter::StructHandle* s);
void HandleLightHierarchy(Context& ctx, const XML_Document_Node& e, GFFWriter::StructHandle* s);
void HandleAmbientLight(Context& ctx, const XML_Document_Node& e, GFFWriter::StructHandle* s);
void HandleLightProbe(Context& ctx, const XML_Document_Node& e, GFFWriter::StructHandle* s);
void HandleTerrainOrGUI(Context& ctx, const XML_Document_Node& e, GFFWriter::StructHandle* s);
void HandleCrust(Context& ctx, const XML_Document_Node& e, GFFWriter::StructHandle* s);
void HandleUsePoint(Context& ctx, const XML_Document_Node& e, GFFWriter::StructHandle* s);

// Particle emitters.
void HandleEmitter(Context& ctx, const XML_Document_Node& e, GFFWriter::StructHandle* s);
void HandleAgeMap(Context& ctx, const XML_Document_Node& e, GFFWriter::StructHandle* s);
void HandleAgeMapElement(Context& ctx, const XML_Document_Node& e, GFFWriter::StructHandle* s);
void HandleSpawnVolume(Context& ctx, const XML_Document_Node& e, GFFWriter::StructHandle* s);
void HandleFlipbook(Context& ctx, const XML_Document_Node& e, GFFWriter::StructHandle* s);
void HandleEmitterAttachment(Context& ctx, const XML_Document_Node& e, GFFWriter::StructHandle* s);
void HandleData(Context& ctx, const XML_Document_Node& e, GFFWriter::StructHandle* s);

} // namespace Kordane::Mmh
