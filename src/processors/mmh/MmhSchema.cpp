/*
 * Builds the .mmh struct-type table: one constexpr field array per struct type, a compile-time
 * check that no array repeats a label, and the ordered list of types that MmhSchema() hands out.
 * Most rows come from the named labels in MmhSchema.h, while the mesh group's "vtdl" and "msgr"
 * rows are built from bare label numbers through V, L and StructList. The position of each entry
 * in kMmhSchema is its struct type index in the file, so inserting, removing or moving an entry
 * renumbers every type after it.
 */
#include "processors/mmh/MmhSchema.h"

#include "gff/GFFFormat.h"

namespace Kordane::Mmh {

namespace {

using GFF::FieldSpec;
using GFF::TypeSpec;
namespace T = GFF::FieldType;
using GFF::FourCC;

using namespace Fields;
using GFF::Row;

// The mesh group's rows ("vtdl", "msgr") carry the mesh format's labels, by number.
constexpr FieldSpec V(uint32_t label, uint32_t type) { return GFF::Field(label, type); }
// Same as V, but goes through GFF::ListField, so the field holds a list of values of the given
// type.
constexpr FieldSpec L(uint32_t label, uint32_t type) { return GFF::ListField(label, type); }
// Goes through GFF::StructListField, so the field holds a list of structs of the type with the
// given code; "msgr" uses it for its "vtdl" elements.
constexpr FieldSpec StructList(uint32_t label, uint32_t code) { return GFF::StructListField(label, code); }

// One array of fields per struct type, named by the type's code; each in order of definition.
constexpr FieldSpec kData[] = {Row(Data::Semantic),      Row(Data::IsIndexData),   Row(Data::Type),
                               Row(Data::Looping),       Row(Data::Instanced),     Row(Data::Count),
                               Row(Data::PrimitiveType), Row(Data::Frequency),     Row(Data::Vertices),
                               Row(Data::Indices)};
// The minimum corner comes before the maximum corner.
constexpr FieldSpec kBbox[] = {Row(Placement::BoundsMin), Row(Placement::BoundsMax)};
constexpr FieldSpec kXprt[] = {Row(Placement::ExportVariable), Row(Placement::ExportName),
                               Row(Placement::ExportControllerType)};
constexpr FieldSpec kAttr[] = {Row(Placement::AttributeName), Row(Placement::AttributeSource)};
constexpr FieldSpec kRota[] = {Row(Placement::Rotation)};
constexpr FieldSpec kTrsl[] = {Row(Placement::Translation)};
// Six rows for a cloth attachment; "catl" below holds only Children, which link these "att "
// structs.
constexpr FieldSpec kAtt[] = {Row(ClothAttachment::Method),   Row(ClothAttachment::TwoWay),
                              Row(ClothAttachment::Tearable), Row(ClothAttachment::ShapeName),
                              Row(ClothAttachment::VertexId), Row(ClothAttachment::LocalPosition)};
constexpr FieldSpec kCatl[] = {Row(Children)};
// Labels 8026 to 8031 in order: two signed fields first, then four unsigned ones.
constexpr FieldSpec kVtdl[] = {V(8026, T::INT32),  V(8027, T::INT32),  V(8028, T::UINT32),
                               V(8029, T::UINT32), V(8030, T::UINT32), V(8031, T::UINT32)};
// Label 6000 is the same number as Fields::Name; 8025 lists "vtdl" structs, which is why "vtdl"
// has its own entry in kMmhSchema.
constexpr FieldSpec kMsgr[] = {V(6000, T::String), V(8000, T::UINT32), V(8001, T::UINT32),
                               V(8002, T::UINT32), V(8003, T::UINT32), V(8004, T::UINT32),
                               StructList(8025, FourCC("vtdl")), L(8022, T::UINT8), L(8023, T::UINT8)};
// The mask rows follow the order of kMaskAttributes, not label order, so Effects and Waypoints
// (6178, 6179) come before NonWalkable (6070); MeshGroup is embedded as an "msgr" instead of being
// linked as a child.
constexpr FieldSpec kNclt[] = {
    Row(Name), Row(Id), Row(MaterialObject), Row(MaterialLibrary), Row(ShadowCasting),
    Row(Cloth::Thickness), Row(Cloth::Density), Row(Cloth::BendingStiffness), Row(Cloth::StretchingStiffness),
    Row(Cloth::DampingCoefficient), Row(Cloth::Friction), Row(Cloth::Pressure), Row(Cloth::TearFactor),
    Row(Cloth::CollisionResponseCoefficient), Row(Cloth::AttachmentResponseCoefficient),
    Row(Cloth::AttachmentTearFactor), Row(Cloth::SolverIterations), Row(Cloth::ExternalAcceleration),
    Row(Cloth::WakeUpCounter), Row(Cloth::SleepLinearVelocity),
    Row(Cloth::Pressurized), Row(Cloth::Static), Row(Cloth::DisableCollision), Row(Cloth::SelfCollision),
    Row(Cloth::Visualization), Row(Cloth::Gravity), Row(Cloth::Bending), Row(Cloth::BendingOrtho),
    Row(Cloth::Damping), Row(Cloth::CollisionTwoWay), Row(Cloth::TriangleCollision), Row(Cloth::Tearable),
    Row(Cloth::Hardware), Row(Cloth::ComDamping),
    Row(Mask::All), Row(Mask::None), Row(Mask::Items), Row(Mask::Creatures), Row(Mask::Placeables),
    Row(Mask::Triggers), Row(Mask::StaticGeometry), Row(Mask::Effects), Row(Mask::Waypoints), Row(Mask::NonWalkable),
    Row(Cloth::CookedMesh), GFF::EmbeddedField(Cloth::MeshGroup, FourCC("msgr")), Row(Children)};
// HookId is a U8; HandleCrust keeps only the low byte of "HookID".
constexpr FieldSpec kCrst[] = {Row(Name), Row(Crust::HookId), Row(Children)};
// "ngui" and "ntrn" list the same five fields, so HandleTerrainOrGUI can fill either one.
constexpr FieldSpec kNgui[] = {Row(Name), Row(Id), Row(MaterialObject), Row(MaterialLibrary), Row(Children)};
constexpr FieldSpec kNtrn[] = {Row(Name), Row(Id), Row(MaterialObject), Row(MaterialLibrary), Row(Children)};
constexpr FieldSpec kEmat[] = {Row(EmitterAttachment::Type), Row(EmitterAttachment::Name)};
constexpr FieldSpec kEmas[] = {Row(Children)};
// Type (6189) is listed second, before Rows and Columns, even though its label is the highest of
// the five.
constexpr FieldSpec kFlipbook[] = {Row(Flipbook::UpdateDelay), Row(Flipbook::Type), Row(Flipbook::Rows),
                                   Row(Flipbook::Columns), Row(Flipbook::RandomStartFrame)};
constexpr FieldSpec kSpnv[] = {Row(SpawnVolume::SpawnWithinVolume), Row(SpawnVolume::InvertNormals), Row(Children)};
// One age map entry: a percentage of life elapsed, two scales and a colour.
constexpr FieldSpec kAmel[] = {Row(AgeMap::PercentLifeElapsed), Row(AgeMap::XScale), Row(AgeMap::YScale),
                               Row(AgeMap::Colour)};
// Count, followed by Children, which link the "amel" elements.
constexpr FieldSpec kAmap[] = {Row(AgeMap::Count), Row(Children)};
constexpr FieldSpec kNemt[] = {
    Row(Name), Row(MaterialObject), Row(MaterialLibrary),
    Row(Emitter::Birthrate), Row(Emitter::BirthrateRange), Row(Emitter::Life), Row(Emitter::LifeRange),
    Row(Emitter::ScaleRange), Row(Emitter::InitialSpeed), Row(Emitter::InitialSpeedRange), Row(Emitter::Acceleration),
    Row(Emitter::InitialRotationSpeed), Row(Emitter::InitialRotationSpeedRange), Row(Emitter::RotationalAcceleration),
    Row(Emitter::MovementSpreadUpdateDelay), Row(Emitter::SpawnSpreadX), Row(Emitter::SpawnSpreadY),
    Row(Emitter::MovementSpreadX), Row(Emitter::MovementSpreadY),
    Row(Emitter::TargetName), Row(Emitter::TargetAttraction), Row(Emitter::TargetRadius), Row(Emitter::Orientation),
    Row(Emitter::Inheritance), Row(Emitter::Explosion), Row(Emitter::BirthrateInParticlesPerMeter),
    Row(Emitter::RandomInitialRotation), Row(Emitter::ParticlesAffectedByWind), Row(Emitter::GravityMultiplier),
    Row(Emitter::ParticlesFollowPath), Row(Emitter::LinkParticlesTogether), Row(Emitter::UpdateOnlyWhenVisible),
    Row(Emitter::EnableParticleCollisions), Row(Emitter::InheritVelocityInsteadOfPosition),
    Row(Emitter::SpawnDirectionTracksTarget), Row(Emitter::KillParticleWhenTargetHit), Row(Emitter::PhysicsEmitter),
    Row(Emitter::PhysicsObjectSpawn), Row(Children)};
// HandleLightProbe writes only Name and ReflectionMap; the three matrix rows are defined here but
// are not set by that handler.
constexpr FieldSpec kNlpr[] = {Row(Name), Row(LightProbe::ReflectionMap), Row(LightProbe::Matrix1),
                               Row(LightProbe::Matrix2), Row(LightProbe::Matrix3), Row(Children)};
constexpr FieldSpec kNalt[] = {Row(Name), Row(AmbientLight::Colour), Row(Children)};
// One layout serves both point lights and light hierarchies, and WriteLight fills every field
// except Children.
constexpr FieldSpec kNplt[] = {Row(Name), Row(Light::Colour), Row(Light::Radius), Row(Light::IntensityVariation),
                               Row(Light::IntensityPeriod), Row(Light::IntensityPeriodDelta), Row(Light::IsStatic),
                               Row(Children)};
// "usrp" and "snap" are identical: a name and children.
constexpr FieldSpec kUsrp[] = {Row(Name), Row(Children)};
constexpr FieldSpec kSnap[] = {Row(Name), Row(Children)};
constexpr FieldSpec kMshh[] = {Row(Name), Row(Mesh::MeshGroupName), Row(Id), Row(MaterialObject), Row(MaterialLibrary),
                               Row(ShadowCasting), Row(Mesh::CutAway), Row(Mesh::PunchThrough), Row(Children)};
constexpr FieldSpec kMdlh[] = {Row(Name), Row(Model::ModelDataName), Row(Model::FXActorName), Row(Children)};

// No struct type names a field twice.
static_assert(GFF::HasUniqueLabels(kData));
static_assert(GFF::HasUniqueLabels(kBbox));
static_assert(GFF::HasUniqueLabels(kXprt));
static_assert(GFF::HasUniqueLabels(kAttr));
static_assert(GFF::HasUniqueLabels(kRota));
static_assert(GFF::HasUniqueLabels(kTrsl));
static_assert(GFF::HasUniqueLabels(kAtt));
static_assert(GFF::HasUniqueLabels(kCatl));
static_assert(GFF::HasUniqueLabels(kVtdl));
static_assert(GFF::HasUniqueLabels(kMsgr));
static_assert(GFF::HasUniqueLabels(kNclt));
static_assert(GFF::HasUniqueLabels(kCrst));
static_assert(GFF::HasUniqueLabels(kNgui));
static_assert(GFF::HasUniqueLabels(kNtrn));
static_assert(GFF::HasUniqueLabels(kEmat));
static_assert(GFF::HasUniqueLabels(kEmas));
static_assert(GFF::HasUniqueLabels(kFlipbook));
static_assert(GFF::HasUniqueLabels(kSpnv));
static_assert(GFF::HasUniqueLabels(kAmel));
static_assert(GFF::HasUniqueLabels(kAmap));
static_assert(GFF::HasUniqueLabels(kNemt));
static_assert(GFF::HasUniqueLabels(kNlpr));
static_assert(GFF::HasUniqueLabels(kNalt));
static_assert(GFF::HasUniqueLabels(kNplt));
static_assert(GFF::HasUniqueLabels(kUsrp));
static_assert(GFF::HasUniqueLabels(kSnap));
static_assert(GFF::HasUniqueLabels(kMshh));
// Each field array needs its own line in this list; an array without one is never checked, and a
// duplicated row, such as Row(Name) added twice to kNclt, fails the build only once its line is
// here.
static_assert(GFF::HasUniqueLabels(kMdlh));

// The MMH file's struct types; the position in this table (counting from 1, "mdlh" last as 0)
// is the struct type index in the file.
constexpr TypeSpec kMmhSchema[] = {
    {FourCC("data"), kData},   // "Data"
    {FourCC("bbox"), kBbox},   // "BoundingBox"
    {FourCC("xprt"), kXprt},   // "Export"
    {FourCC("attr"), kAttr},   // "Attribute"
    {FourCC("rota"), kRota},   // "Rotation"
    {FourCC("trsl"), kTrsl},   // "Translation"
    {FourCC("att "), kAtt},    // "ClothAttachment"
    {FourCC("catl"), kCatl},   // "ClothAttachments"
    {FourCC("vtdl"), kVtdl},   // inside "msgr"
    {FourCC("msgr"), kMsgr},   // "MeshGroup"
    {FourCC("nclt"), kNclt},   // "NodeCloth"
    {FourCC("crst"), kCrst},   // "NodeCrustHierarchy"
    {FourCC("ngui"), kNgui},   // "NodeGUI"
    {FourCC("ntrn"), kNtrn},   // "NodeTerrain"
    {FourCC("emat"), kEmat},   // "EmitterAttachment"
    {FourCC("emas"), kEmas},   // "EmitterAttachments"
    {FourCC("spnv"), kFlipbook}, // flipbook settings: defined, never created
    {FourCC("spnv"), kSpnv},   // "SpawnVolume" (replaces the one above in the type table)
    {FourCC("amel"), kAmel},   // "AgeMapElement"
    {FourCC("amap"), kAmap},   // "AgeMap"
    {FourCC("nemt"), kNemt},   // "NodeEmitter"
    {FourCC("nlpr"), kNlpr},   // "NodeLightProbe"
    {FourCC("nalt"), kNalt},   // "NodeAmbientLight"
    {FourCC("nplt"), kNplt},   // "NodePointLight", "NodeLightHierarchy"
    {FourCC("usrp"), kUsrp},   // "NodeUsePoint"
    {FourCC("snap"), kSnap},   // "NodeSnaptoPoint"
    {FourCC("mshh"), kMshh},   // "MeshHierarchy"
    {FourCC("mdlh"), kMdlh},   // "ModelHierarchy", the top-level struct
};

} // namespace

// The span views a constexpr array with static storage, so it stays valid for the whole program;
// it holds 28 entries, where "data" is type 1, "mshh" is 27 and "mdlh" is 0.
std::span<const TypeSpec> MmhSchema()
{
    return kMmhSchema;
}

} // namespace Kordane::Mmh
