// The .phy schema: every struct type of the physics file, in definition order (which fixes the
// struct type indices in the file). "mdlh", last, is the top-level struct type.
#include "processors/mmh/MmhSchema.h"

#include "gff/GFFFormat.h"

namespace Kordane::Mmh {

namespace {

using GFF::FieldSpec;
using GFF::TypeSpec;
using namespace Fields;
using GFF::Row;

// Fields of "sphj", in the same order WriteSpherical fills them.
constexpr FieldSpec kSphj[] = {Row(Spherical::SwingAxis),     Row(Spherical::ProjectionDistance),
                               Row(Spherical::TwistLimitLow), Row(Spherical::TwistLimitHigh),
                               Row(Spherical::SwingLimit),    Row(Spherical::TwistSpring),
                               Row(Spherical::SwingSpring),   Row(Spherical::JointSpring),
                               Row(Spherical::ProjectionMode), Row(Spherical::Flags)};
// Fields of "revj". The motor group appears as three rows (velocityTarget, maxForce, freeSpin),
// which are the fields SetMotor writes.
constexpr FieldSpec kRevj[] = {Row(Revolute::LimitLow),           Row(Revolute::LimitHigh),
                               Row(Revolute::ProjectionDistance), Row(Revolute::ProjectionAngle),
                               Row(Revolute::ProjectionMode),     Row(Revolute::Spring),
                               Row(Revolute::Motor.velocityTarget), Row(Revolute::Motor.maxForce),
                               Row(Revolute::Motor.freeSpin),     Row(Revolute::Flags)};
// Fields of "plyj", with the motor group expanded into three rows in the same way as "revj".
constexpr FieldSpec kPlyj[] = {Row(Pulley::Pulley1),   Row(Pulley::Pulley2),   Row(Pulley::Distance),
                               Row(Pulley::Stiffness), Row(Pulley::Ratio),     Row(Pulley::Motor.velocityTarget),
                               Row(Pulley::Motor.maxForce), Row(Pulley::Motor.freeSpin), Row(Pulley::Flags)};
constexpr FieldSpec kDstj[] = {Row(Distance::MinDistance), Row(Distance::MaxDistance), Row(Distance::Spring),
                               Row(Distance::Flags)};
// Fields of "d6j ". Each of the six drives expands to four rows, giving 6 + 3 + 2 + 1 + 24 + 3 + 3
// + 2 = 44 rows, in the order Write6Dof fills them.
constexpr FieldSpec kD6j[] = {
    Row(SixDof::XMotion), Row(SixDof::YMotion), Row(SixDof::ZMotion),
    Row(SixDof::Swing1Motion), Row(SixDof::Swing2Motion), Row(SixDof::TwistMotion),
    Row(SixDof::LinearLimit), Row(SixDof::Swing1Limit), Row(SixDof::Swing2Limit),
    Row(SixDof::TwistLimitLow), Row(SixDof::TwistLimitHigh),
    Row(SixDof::DriveOrientation),
    Row(SixDof::XDrive.type), Row(SixDof::XDrive.spring), Row(SixDof::XDrive.damping), Row(SixDof::XDrive.forceLimit),
    Row(SixDof::YDrive.type), Row(SixDof::YDrive.spring), Row(SixDof::YDrive.damping), Row(SixDof::YDrive.forceLimit),
    Row(SixDof::ZDrive.type), Row(SixDof::ZDrive.spring), Row(SixDof::ZDrive.damping), Row(SixDof::ZDrive.forceLimit),
    Row(SixDof::SwingDrive.type), Row(SixDof::SwingDrive.spring), Row(SixDof::SwingDrive.damping), Row(SixDof::SwingDrive.forceLimit),
    Row(SixDof::TwistDrive.type), Row(SixDof::TwistDrive.spring), Row(SixDof::TwistDrive.damping), Row(SixDof::TwistDrive.forceLimit),
    Row(SixDof::SlerpDrive.type), Row(SixDof::SlerpDrive.spring), Row(SixDof::SlerpDrive.damping), Row(SixDof::SlerpDrive.forceLimit),
    Row(SixDof::DrivePosition), Row(SixDof::DriveLinearVelocity), Row(SixDof::DriveAngularVelocity),
    Row(SixDof::ProjectionDistance), Row(SixDof::ProjectionAngle), Row(SixDof::GearRatio),
    Row(SixDof::ProjectionMode), Row(SixDof::Flags)};
// The fields every joint shares. KindBlock holds the reference that AddKindStruct sets to the kind
// struct, and it stays unset for point-on-line and unknown joints.
constexpr FieldSpec kJnt[] = {Row(Joint::Target),       Row(Joint::Kind),         Row(Joint::LocalNormal1),
                              Row(Joint::LocalNormal2), Row(Joint::LocalAnchor1), Row(Joint::LocalAnchor2),
                              Row(Joint::LocalAxis1),   Row(Joint::LocalAxis2),   Row(Joint::MaxForce),
                              Row(Joint::MaxTorque),    Row(Joint::CollisionEnabled), Row(Joint::KindBlock)};
// Shape kind types reuse ShapeBlock rows: CookedMesh appears in both "cvxs" and "mshs", and Radius
// appears in both "sphs" and "caps".
constexpr FieldSpec kCvxs[] = {Row(ShapeBlock::CookedMesh)};
constexpr FieldSpec kMshs[] = {Row(ShapeBlock::MeshFlags), Row(ShapeBlock::HeightAxis), Row(ShapeBlock::HeightExtent),
                               Row(ShapeBlock::CookedMesh)};
constexpr FieldSpec kSphs[] = {Row(ShapeBlock::Radius)};
constexpr FieldSpec kCaps[] = {Row(ShapeBlock::Radius), Row(ShapeBlock::Height)};
constexpr FieldSpec kBoxs[] = {Row(ShapeBlock::BoxDimensions)};
// The mask rows sit inline between Volume and AllowEmitterSpawn. KindBlock and Children come last.
constexpr FieldSpec kShap[] = {Row(Shape::Kind), Row(Shape::ShapeName), Row(Shape::PhysicsMaterial), Row(Shape::Rotation),
                               Row(Shape::Position), Row(Shape::CollisionGroup), Row(Shape::Volume),
                               Row(Mask::All), Row(Mask::None), Row(Mask::Items), Row(Mask::Creatures),
                               Row(Mask::Placeables), Row(Mask::Triggers), Row(Mask::StaticGeometry), Row(Mask::Effects),
                               Row(Mask::Waypoints), Row(Mask::NonWalkable), Row(Shape::AllowEmitterSpawn),
                               Row(Shape::Fadeable), Row(Shape::KindBlock), Row(Children)};
// Like "shap", "mshh" and "mdlh", this type ends with a Children row.
constexpr FieldSpec kCobj[] = {Row(CollisionObject::Density), Row(CollisionObject::Motion),
                               Row(CollisionObject::CollisionGroup), Row(Children)};
// "mshh" and the top-level "mdlh" of the .phy: the name and the children.
constexpr FieldSpec kNameAndChildren[] = {Row(Name), Row(Children)};

// No struct type names a field twice.
static_assert(GFF::HasUniqueLabels(kSphj));
// Checked at compile time, so adding a row whose label is already in the list stops the build.
// FindField looks fields up by label, so each label must name exactly one field.
static_assert(GFF::HasUniqueLabels(kRevj));
static_assert(GFF::HasUniqueLabels(kPlyj));
static_assert(GFF::HasUniqueLabels(kDstj));
static_assert(GFF::HasUniqueLabels(kD6j));
static_assert(GFF::HasUniqueLabels(kJnt));
static_assert(GFF::HasUniqueLabels(kCvxs));
static_assert(GFF::HasUniqueLabels(kMshs));
static_assert(GFF::HasUniqueLabels(kSphs));
static_assert(GFF::HasUniqueLabels(kCaps));
static_assert(GFF::HasUniqueLabels(kBoxs));
static_assert(GFF::HasUniqueLabels(kShap));
static_assert(GFF::HasUniqueLabels(kCobj));
// Covers the list shared by "mshh" and "mdlh".
static_assert(GFF::HasUniqueLabels(kNameAndChildren));

// Types 4, 5, 6 and 9 ("prsj", "pipj", "fxdj", "cylj") have no fields. There is no type for
// point-on-line joints.
const TypeSpec kPhySchema[] = {
    {GFF::FourCC("sphj"), kSphj},
    {GFF::FourCC("revj"), kRevj},
    {GFF::FourCC("plyj"), kPlyj},
    {GFF::FourCC("prsj"), {}},
    {GFF::FourCC("pipj"), {}},
    {GFF::FourCC("fxdj"), {}},
    {GFF::FourCC("dstj"), kDstj},
    {GFF::FourCC("d6j "), kD6j},
    {GFF::FourCC("cylj"), {}},
    {GFF::FourCC("jnt "), kJnt},
    {GFF::FourCC("cvxs"), kCvxs},
    {GFF::FourCC("mshs"), kMshs},
    {GFF::FourCC("sphs"), kSphs},
    {GFF::FourCC("caps"), kCaps},
    {GFF::FourCC("boxs"), kBoxs},
    {GFF::FourCC("shap"), kShap},
    {GFF::FourCC("cobj"), kCobj},
    {GFF::FourCC("mshh"), kNameAndChildren},
    {GFF::FourCC("mdlh"), kNameAndChildren},
};

} // namespace

// Returns a span over the static table. Because the table's order fixes the type indices,
// inserting a type shifts the index of every type after it, while "mdlh" stays the top-level type
// as long as it is last.
std::span<const GFF::TypeSpec> PhySchema() { return kPhySchema; }

} // namespace Kordane::Mmh
