// Translation, Rotation, BoundingBox, Attribute and Export: the child elements any node may
// carry, each a struct of its own in the node's children.
#include "processors/mmh/MmhInternal.h"

#include "geometry/TextParsers.h"
#include "xml/XMLDocument.h"

namespace Kordane::Mmh {

using namespace Fields;

namespace {

// The lines of this file's reports (part of the log text users see, so fixed numbers).
constexpr int kLineUnknownControllerType = 146;
constexpr int kLineUnknownVariable = 624; // source "ObjectNode"

// "ControllerType" of "Export", tested in this order.
constexpr KeywordCode kControllerTypes[] = {
    {u"Vector3", 0},     {u"Vector4", 1},     {u"Quaternion", 2},     {u"Float32", 3},
    {u"Float64", 4},     {u"Int32", 5},       {u"Gob_Vector3", 6},    {u"Gob_Vector4", 7},
    {u"Gob_Quaternion", 8}, {u"Color4", 9},   {u"UInt32", 10},
};

// "TagName" of "Export": the engine's object node variables, tested in this order.
constexpr KeywordCode kObjectNodeVariables[] = {
    {u"Rotation", 0},
    {u"Translation", 1},
    {u"GOBRotation", 4},
    {u"GOBTranslation", 5},
    {u"MinBBox", 2},
    {u"MaxBBox", 3},
    {u"Life", 6},
    {u"LifeRange", 7},
    {u"Birthrate", 8},
    {u"BirthrateRange", 9},
    {u"InitialSpeed", 10},
    {u"InitialSpeedRange", 11},
    {u"Acceleration", 12},
    {u"GravityMultiplier", 13},
    {u"InitialRotationSpeed", 14},
    {u"InitialRotationSpeedRange", 15},
    {u"SpawnSpreadX", 16},
    {u"SpawnSpreadY", 17},
    {u"MovementSpreadX", 18},
    {u"MovementSpreadY", 19},
    {u"InvMovementSpreadUpdateDelay", 20},
    {u"ScaleRange", 21},
    {u"TargetAttraction", 22},
    {u"TargetRadius", 23},
    {u"Color", 24},
    {u"Radius", 25},
};

} // namespace

uint32_t ControllerTypeCode(std::u16string_view value)
{
    if (const KeywordCode* c = FindKeyword(kControllerTypes, value)) return c->code;
    Log(kSource, kLineUnknownControllerType, LOG_WARNING, "Unknown controller type: [%ls]", VxString(value));
    return 0xFFFFFFFFu;
}

uint32_t ObjectNodeVariableType(std::u16string_view value)
{
    if (const KeywordCode* c = FindKeyword(kObjectNodeVariables, value)) return c->code;
    Log(u"ObjectNode", kLineUnknownVariable, LOG_WARNING, "Couldn't find object node variable type corresponding to: %ls", VxString(value));
    return 0xFFFFFFFFu;
}

void HandleTranslation(WalkState&, const XML_Document_Node& e, GFFWriter::StructHandle* s)
{
    if (!s) return;
    Vector4f v{0, 0, 0, 1};
    e.Text().Visit([&](auto text) { Parse<Vector4f>(text, v); });
    Set(*s, Placement::Translation, v);
}

void HandleRotation(WalkState&, const XML_Document_Node& e, GFFWriter::StructHandle* s)
{
    if (!s) return;
    Quaternionf q{0, 0, 0, 1};
    e.Text().Visit([&](auto text) { Parse<Quaternionf>(text, q); });
    Set(*s, Placement::Rotation, q);
}

void HandleBoundingBox(WalkState&, const XML_Document_Node& e, GFFWriter::StructHandle* s)
{
    if (!s) return;
    // Both corners from one text: the maximum starts where the minimum ended.
    Vector4f minimum{0, 0, 0, 1};
    Vector4f maximum{0, 0, 0, 1};
    e.Text().Visit([&](auto text) { ParseVector4fPair(text, minimum, maximum); });
    Set(*s, Placement::BoundsMin, minimum);
    Set(*s, Placement::BoundsMax, maximum);
}

void HandleAttribute(WalkState& ctx, const XML_Document_Node& e, GFFWriter::StructHandle* s)
{
    if (!s) return;
    SetString(*ctx.writer, *s, Placement::AttributeName, ReadString(e, u"AttributeName"));
    SetString(*ctx.writer, *s, Placement::AttributeSource, ReadString(e, u"SourceName"));
}

void HandleExport(WalkState& ctx, const XML_Document_Node& e, GFFWriter::StructHandle* s)
{
    if (!s) return;
    Set(*s, Placement::ExportVariable, ObjectNodeVariableType(ReadString(e, u"TagName")));
    SetString(*ctx.writer, *s, Placement::ExportName, ReadString(e, u"ExportName"));
    Set(*s, Placement::ExportControllerType, ControllerTypeCode(ReadString(e, u"ControllerType")));
}

} // namespace Kordane::Mmh
