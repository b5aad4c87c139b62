// The scene nodes: model, mesh hierarchy, lights, light probe, terrain, GUI, crust, use and snap
// points. Each writes every field of its struct, whether the attribute is there or not.
#include "processors/mmh/MmhInternal.h"

#include "xml/XMLDocument.h"

namespace Kordane::Mmh {

namespace {

// "Color" of a light: red, green, blue (0 where the text gives none), alpha 1.
GFF::Color4f LightColour(const XML_Document_Node& e)
{
    Vector3f rgb{0, 0, 0, 0};
    ReadVector(e, u"Color", rgb);
    return GFF::Color4f{rgb.x, rgb.y, rgb.z, 1.0f};
}

void WriteLight(Context& ctx, const XML_Document_Node& e, GFFWriter::StructHandle* s, bool lightHierarchy)
{
    const GFF::Color4f colour = LightColour(e);
    SetString(ctx, s, 6000, ReadString(e, u"Name"));
    SetValue(s, 6007, colour);
    SetValue(s, 6008, ReadFloat(e, u"Radius"));
    SetValue(s, 6249, ReadFloat(e, u"IntensityVariation"));
    SetValue(s, 6250, ReadFloat(e, u"IntensityPeriod"));
    SetValue(s, 6251, ReadFloat(e, u"IntensityPeriodDelta"));
    // A light hierarchy is always static.
    SetValue(s, 6009, lightHierarchy ? uint8_t{1} : ReadFlag(e, u"IsStatic"));
}

} // namespace

void HandleModelHierarchy(Context& ctx, const XML_Document_Node& e, GFFWriter::StructHandle* s)
{
    SetString(ctx, s, 6000, ReadString(e, u"Name"));
    SetString(ctx, s, 6005, ReadString(e, u"ModelDataName"));
    SetString(ctx, s, 6248, ReadString(e, u"FXActorName"));
}

void HandleModelHierarchyName(Context& ctx, const XML_Document_Node& e, GFFWriter::StructHandle* s)
{
    SetString(ctx, s, 6000, ReadString(e, u"Name"));
}

void HandleMeshHierarchy(Context& ctx, const XML_Document_Node& e, GFFWriter::StructHandle* s)
{
    SetString(ctx, s, 6000, ReadString(e, u"Name"));
    SetString(ctx, s, 6006, ReadString(e, u"MeshGroupName"));
    SetString(ctx, s, 6004, ReadString(e, u"ID"));
    SetString(ctx, s, 6001, ReadString(e, u"MaterialObject"));
    SetString(ctx, s, 6002, ReadString(e, u"MaterialLibrary"));
    SetValue(s, 6176, ReadFlag(e, u"ShadowCasting"));
    SetValue(s, 6193, ReadFlag(e, u"CutAway"));
    SetValue(s, 6194, ReadFlag(e, u"PunchThrough"));
}

void HandleMeshHierarchyName(Context& ctx, const XML_Document_Node& e, GFFWriter::StructHandle* s)
{
    SetString(ctx, s, 6000, ReadString(e, u"Name"));
}

void HandlePointLight(Context& ctx, const XML_Document_Node& e, GFFWriter::StructHandle* s)
{
    WriteLight(ctx, e, s, false);
}

void HandleLightHierarchy(Context& ctx, const XML_Document_Node& e, GFFWriter::StructHandle* s)
{
    WriteLight(ctx, e, s, true);
}

void HandleAmbientLight(Context& ctx, const XML_Document_Node& e, GFFWriter::StructHandle* s)
{
    const GFF::Color4f colour = LightColour(e);
    SetString(ctx, s, 6000, ReadString(e, u"Name"));
    SetValue(s, 6010, colour);
}

void HandleLightProbe(Context& ctx, const XML_Document_Node& e, GFFWriter::StructHandle* s)
{
    SetString(ctx, s, 6000, ReadString(e, u"Name"));
    const uint32_t count = e.GetChildCount();
    if (count != 2) Log(kSource, 1904, LOG_ERROR, "NodeLightProbe should have 2 children");
    // The first two children, as far as there are any.
    for (uint32_t i = 0; i < count && i < 2; ++i) {
        const XML_Document_Node& child = *e.GetChild(i);
        if (child.Name().EqualsNoCaseAscii(u"ReflectionMap")) {
            SetString(ctx, s, 6003, ReadString(child, u"ResName"));
        } else if (!child.Name().EqualsNoCaseAscii(u"IrradianceMap")) {
            Log(kSource, 1963, LOG_ERROR, "NodeLightProbe has an invalid child node [%ls]", child.Name());
        }
    }
}

void HandleTerrainOrGUI(Context& ctx, const XML_Document_Node& e, GFFWriter::StructHandle* s)
{
    SetString(ctx, s, 6000, ReadString(e, u"Name"));
    SetString(ctx, s, 6004, ReadString(e, u"ID"));
    SetString(ctx, s, 6001, ReadString(e, u"MaterialObject"));
    SetString(ctx, s, 6002, ReadString(e, u"MaterialLibrary"));
}

void HandleCrust(Context& ctx, const XML_Document_Node& e, GFFWriter::StructHandle* s)
{
    SetString(ctx, s, 6000, ReadString(e, u"Name"));
    SetValue(s, 6235, static_cast<uint8_t>(ReadUInt(e, u"HookID") & 0xFFu));
}

void HandleUsePoint(Context& ctx, const XML_Document_Node& e, GFFWriter::StructHandle* s)
{
    SetString(ctx, s, 6000, ReadString(e, u"Name"));
}

} // namespace Kordane::Mmh
