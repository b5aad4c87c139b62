// The scene nodes: model, mesh hierarchy, lights, light probe, terrain, GUI, crust, use and snap
// points. Each writes every field of its struct, whether the attribute is there or not.
#include "processors/mmh/MmhInternal.h"

#include "xml/XMLDocument.h"

namespace Kordane::Mmh {

using namespace Fields;

namespace {

// The lines of this file's reports (part of the log text users see, so fixed numbers).
constexpr int kLineProbeChildCount = 1904;
constexpr int kLineProbeChild = 1963;

// "Color" of a light: red, green, blue (0 where the text gives none), alpha 1.
GFF::Color4f LightColour(const XML_Document_Node& e)
{
    // Only x, y and z are copied into the colour, so the fourth component of rgb is never used.
    Vector3f rgb{0, 0, 0, 0};
    ReadVector(e, u"Color", rgb);
    return GFF::Color4f{rgb.x, rgb.y, rgb.z, 1.0f};
}

// HandlePointLight and HandleLightHierarchy both call this and differ only in lightHierarchy; it
// writes every "nplt" field except Children, and with a null struct it writes nothing.
void WriteLight(WalkState& ctx, const XML_Document_Node& e, GFFWriter::StructHandle* s, bool lightHierarchy)
{
    if (!s) return;
    const GFF::Color4f colour = LightColour(e);
    SetString(*ctx.writer, *s, Name, ReadString(e, u"Name"));
    Set(*s, Light::Colour, colour);
    Set(*s, Light::Radius, ReadFloat(e, u"Radius"));
    Set(*s, Light::IntensityVariation, ReadFloat(e, u"IntensityVariation"));
    Set(*s, Light::IntensityPeriod, ReadFloat(e, u"IntensityPeriod"));
    Set(*s, Light::IntensityPeriodDelta, ReadFloat(e, u"IntensityPeriodDelta"));
    // A light hierarchy is always static.
    Set(*s, Light::IsStatic, lightHierarchy ? uint8_t{1} : ReadFlag(e, u"IsStatic"));
}

} // namespace

// Writes the three string fields of the top-level "mdlh"; an attribute that is absent still writes
// whatever ReadString returns for it.
void HandleModelHierarchy(WalkState& ctx, const XML_Document_Node& e, GFFWriter::StructHandle* s)
{
    if (!s) return;
    SetString(*ctx.writer, *s, Name, ReadString(e, u"Name"));
    SetString(*ctx.writer, *s, Model::ModelDataName, ReadString(e, u"ModelDataName"));
    SetString(*ctx.writer, *s, Model::FXActorName, ReadString(e, u"FXActorName"));
}

// A lighter form of the handler above that sets only Name and leaves ModelDataName and FXActorName
// unset.
void HandleModelHierarchyName(WalkState& ctx, const XML_Document_Node& e, GFFWriter::StructHandle* s)
{
    if (s) SetString(*ctx.writer, *s, Name, ReadString(e, u"Name"));
}

// Fills every "mshh" field except Children: five strings and three U8 flags taken from ReadFlag.
void HandleMeshHierarchy(WalkState& ctx, const XML_Document_Node& e, GFFWriter::StructHandle* s)
{
    if (!s) return;
    GFFWriter& w = *ctx.writer;
    SetString(w, *s, Name, ReadString(e, u"Name"));
    SetString(w, *s, Mesh::MeshGroupName, ReadString(e, u"MeshGroupName"));
    SetString(w, *s, Id, ReadString(e, u"ID"));
    SetString(w, *s, MaterialObject, ReadString(e, u"MaterialObject"));
    SetString(w, *s, MaterialLibrary, ReadString(e, u"MaterialLibrary"));
    Set(*s, ShadowCasting, ReadFlag(e, u"ShadowCasting"));
    Set(*s, Mesh::CutAway, ReadFlag(e, u"CutAway"));
    Set(*s, Mesh::PunchThrough, ReadFlag(e, u"PunchThrough"));
}

void HandleMeshHierarchyName(WalkState& ctx, const XML_Document_Node& e, GFFWriter::StructHandle* s)
{
    if (s) SetString(*ctx.writer, *s, Name, ReadString(e, u"Name"));
}

void HandlePointLight(WalkState& ctx, const XML_Document_Node& e, GFFWriter::StructHandle* s)
{
    WriteLight(ctx, e, s, false);
}

void HandleLightHierarchy(WalkState& ctx, const XML_Document_Node& e, GFFWriter::StructHandle* s)
{
    WriteLight(ctx, e, s, true);
}

void HandleAmbientLight(WalkState& ctx, const XML_Document_Node& e, GFFWriter::StructHandle* s)
{
    if (!s) return;
    const GFF::Color4f colour = LightColour(e);
    SetString(*ctx.writer, *s, Name, ReadString(e, u"Name"));
    Set(*s, AmbientLight::Colour, colour);
}

// Writes Name and the reflection map's "ResName"; an "IrradianceMap" child is accepted but nothing
// is read from it.
void HandleLightProbe(WalkState& ctx, const XML_Document_Node& e, GFFWriter::StructHandle* s)
{
    if (!s) return;
    SetString(*ctx.writer, *s, Name, ReadString(e, u"Name"));
    const uint32_t count = e.GetChildCount();
    // The error does not stop the handler: with three children it logs, reads the first two and
    // ignores the third; with one child it logs and reads that single child.
    if (count != 2) Log(kSource, kLineProbeChildCount, LOG_ERROR, "NodeLightProbe should have 2 children");
    // The first two children, as far as there are any.
    for (uint32_t i = 0; i < count && i < 2; ++i) {
        // The loop bound i < count keeps GetChild within the children that exist.
        const XML_Document_Node& child = *e.GetChild(i);
        // Names are compared ignoring ASCII case, so "reflectionmap" also matches; if both
        // children are ReflectionMap, the second overwrites the first.
        if (child.Name().EqualsNoCaseAscii(u"ReflectionMap")) {
            SetString(*ctx.writer, *s, LightProbe::ReflectionMap, ReadString(child, u"ResName"));
        } else if (!child.Name().EqualsNoCaseAscii(u"IrradianceMap")) {
            Log(kSource, kLineProbeChild, LOG_ERROR, "NodeLightProbe has an invalid child node [%ls]", child.Name());
        }
    }
}

// Terrain and GUI nodes share this handler because their struct types list the same four leading
// fields.
void HandleTerrainOrGUI(WalkState& ctx, const XML_Document_Node& e, GFFWriter::StructHandle* s)
{
    if (!s) return;
    GFFWriter& w = *ctx.writer;
    SetString(w, *s, Name, ReadString(e, u"Name"));
    SetString(w, *s, Id, ReadString(e, u"ID"));
    SetString(w, *s, MaterialObject, ReadString(e, u"MaterialObject"));
    SetString(w, *s, MaterialLibrary, ReadString(e, u"MaterialLibrary"));
}

void HandleCrust(WalkState& ctx, const XML_Document_Node& e, GFFWriter::StructHandle* s)
{
    if (!s) return;
    SetString(*ctx.writer, *s, Name, ReadString(e, u"Name"));
    // Only the low 8 bits survive: a HookID of 300 is stored as 300 & 0xFF = 44.
    Set(*s, Crust::HookId, static_cast<uint8_t>(ReadUInt(e, u"HookID") & 0xFFu));
}

// Writes Name only, and only when a struct is given.
void HandleUsePoint(WalkState& ctx, const XML_Document_Node& e, GFFWriter::StructHandle* s)
{
    if (s) SetString(*ctx.writer, *s, Name, ReadString(e, u"Name"));
}

} // namespace Kordane::Mmh
