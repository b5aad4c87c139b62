// The fields of the model hierarchy's two files by name: every label of the .mmh and .phy struct
// types (except the mesh group's, which are the mesh format's) with the type of its value. The
// schema tables (MmhSchema.cpp, MmhPhysicsSchema.cpp) are made of these names and the handlers
// write through them, so a label and its row cannot differ.
#pragma once

#include "gff/GFFSchema.h"

#include <cstdint>
#include <span>
#include <string_view>

namespace Kordane::Mmh {

// The .mmh schema in definition order; the last ("mdlh") is the top-level type.
std::span<const GFF::TypeSpec> MmhSchema();
// The .phy schema in definition order; ends with "mshh" and the top-level "mdlh".
std::span<const GFF::TypeSpec> PhySchema();

namespace Fields {

using GFF::FieldId;
using GFF::Text;
using U8 = FieldId<uint8_t>;
using U32 = FieldId<uint32_t>;
using F32 = FieldId<float>;
using V3 = FieldId<GFF::Vector3f>;
using V4 = FieldId<GFF::Vector4f>;
using Str = FieldId<Text>;

// Shared by several struct types.
inline constexpr Str Name{6000};
inline constexpr Str MaterialObject{6001};
inline constexpr Str MaterialLibrary{6002};
inline constexpr Str Id{6004};
inline constexpr U8 ShadowCasting{6176};
inline constexpr FieldId<GFF::GenericReferenceList> Children{6999};

// Collision group masks: of a shape ("GROUP_MASK_*") and of a cloth ("QEL_COLLISIONMASK_*").
namespace Mask {
inline constexpr U8 All{6063};
inline constexpr U8 None{6064};
inline constexpr U8 Items{6065};
inline constexpr U8 Creatures{6066};
inline constexpr U8 Placeables{6067};
inline constexpr U8 Triggers{6068};
inline constexpr U8 StaticGeometry{6069};
inline constexpr U8 NonWalkable{6070};
inline constexpr U8 Effects{6178};
inline constexpr U8 Waypoints{6179};
} // namespace Mask

// The mask fields with the attribute that sets each: a cloth's and a shape's spelling.
struct MaskAttribute {
    std::u16string_view cloth;
    std::u16string_view shape;
    U8 field;
};
inline constexpr MaskAttribute kMaskAttributes[] = {
    {u"QEL_COLLISIONMASK_ALL", u"GROUP_MASK_ALL", Mask::All},
    {u"QEL_COLLISIONMASK_NONE", u"GROUP_MASK_NONE", Mask::None},
    {u"QEL_COLLISIONMASK_ITEMS", u"GROUP_MASK_ITEMS", Mask::Items},
    {u"QEL_COLLISIONMASK_CREATURES", u"GROUP_MASK_CREATURES", Mask::Creatures},
    {u"QEL_COLLISIONMASK_PLACEABLES", u"GROUP_MASK_PLACEABLES", Mask::Placeables},
    {u"QEL_COLLISIONMASK_TRIGGERS", u"GROUP_MASK_TRIGGERS", Mask::Triggers},
    {u"QEL_COLLISIONMASK_STATICGEOMETRY", u"GROUP_MASK_STATICGEOMETRY", Mask::StaticGeometry},
    {u"QEL_COLLISIONMASK_EFFECTS", u"GROUP_MASK_EFFECTS", Mask::Effects},
    {u"QEL_COLLISIONMASK_WAYPOINTS", u"GROUP_MASK_WAYPOINTS", Mask::Waypoints},
    {u"QEL_COLLISIONMASK_NONWALKABLE", u"GROUP_MASK_NONWALKABLE", Mask::NonWalkable},
};

// ---- .mmh -----------------------------------------------------------------------------------

namespace Model { // "mdlh"
inline constexpr Str ModelDataName{6005};
inline constexpr Str FXActorName{6248};
} // namespace Model

namespace Mesh { // "mshh"
inline constexpr Str MeshGroupName{6006};
inline constexpr U8 CutAway{6193};
inline constexpr U8 PunchThrough{6194};
} // namespace Mesh

namespace Light { // "nplt"
inline constexpr FieldId<GFF::Color4f> Colour{6007};
inline constexpr F32 Radius{6008};
inline constexpr U8 IsStatic{6009};
inline constexpr F32 IntensityVariation{6249};
inline constexpr F32 IntensityPeriod{6250};
inline constexpr F32 IntensityPeriodDelta{6251};
} // namespace Light

namespace AmbientLight { // "nalt"
inline constexpr FieldId<GFF::Color4f> Colour{6010};
} // namespace AmbientLight

namespace LightProbe { // "nlpr"
inline constexpr Str ReflectionMap{6003};
inline constexpr FieldId<GFF::Matrix4x4f> Matrix1{6190};
inline constexpr FieldId<GFF::Matrix4x4f> Matrix2{6191};
inline constexpr FieldId<GFF::Matrix4x4f> Matrix3{6192};
} // namespace LightProbe

namespace Crust { // "crst"
inline constexpr U8 HookId{6235};
} // namespace Crust

namespace Placement {
inline constexpr V4 Translation{6047};                        // "trsl"
inline constexpr FieldId<GFF::Quaternionf> Rotation{6048};    // "rota"
inline constexpr Str AttributeName{6049};                     // "attr"
inline constexpr Str AttributeSource{6050};
inline constexpr Str ExportName{6052};                        // "xprt"
inline constexpr U32 ExportControllerType{6053};
inline constexpr U32 ExportVariable{6238};
inline constexpr V4 BoundsMin{6054};                          // "bbox"
inline constexpr V4 BoundsMax{6055};
} // namespace Placement

namespace Emitter { // "nemt"
inline constexpr F32 Birthrate{6011};
inline constexpr F32 BirthrateRange{6012};
inline constexpr F32 Life{6013};
inline constexpr F32 LifeRange{6014};
inline constexpr F32 ScaleRange{6015};
inline constexpr F32 InitialSpeed{6016};
inline constexpr F32 InitialSpeedRange{6017};
inline constexpr F32 Acceleration{6018};
inline constexpr F32 InitialRotationSpeed{6019};
inline constexpr F32 InitialRotationSpeedRange{6020};
inline constexpr F32 RotationalAcceleration{6021};
inline constexpr F32 MovementSpreadUpdateDelay{6022};
inline constexpr F32 SpawnSpreadX{6023};
inline constexpr F32 SpawnSpreadY{6024};
inline constexpr F32 MovementSpreadX{6025};
inline constexpr F32 MovementSpreadY{6026};
inline constexpr U8 BirthrateInParticlesPerMeter{6028};
inline constexpr U8 RandomInitialRotation{6029};
inline constexpr U8 ParticlesAffectedByWind{6030};
inline constexpr F32 GravityMultiplier{6031};
inline constexpr U8 ParticlesFollowPath{6032};
inline constexpr U8 LinkParticlesTogether{6033};
inline constexpr U8 UpdateOnlyWhenVisible{6034};
inline constexpr U8 EnableParticleCollisions{6035};
inline constexpr U8 InheritVelocityInsteadOfPosition{6036};
inline constexpr U32 Orientation{6037};
inline constexpr U32 Inheritance{6038};
inline constexpr Str TargetName{6184};
inline constexpr F32 TargetAttraction{6185};
inline constexpr F32 TargetRadius{6186};
inline constexpr U8 SpawnDirectionTracksTarget{6187};
inline constexpr U8 KillParticleWhenTargetHit{6188};
inline constexpr U8 Explosion{6234};
inline constexpr U8 PhysicsEmitter{6239};
inline constexpr U8 PhysicsObjectSpawn{6243};
} // namespace Emitter

namespace AgeMap { // "amap", "amel"
inline constexpr U32 Count{6039};
inline constexpr F32 PercentLifeElapsed{6040};
inline constexpr F32 XScale{6041};
inline constexpr F32 YScale{6042};
inline constexpr FieldId<GFF::Color4f> Colour{6043};
} // namespace AgeMap

namespace SpawnVolume { // "spnv"
inline constexpr U8 SpawnWithinVolume{6045};
inline constexpr U8 InvertNormals{6046};
} // namespace SpawnVolume

namespace Flipbook { // the first "spnv"
inline constexpr F32 UpdateDelay{6180};
inline constexpr U8 Rows{6181};
inline constexpr U8 Columns{6182};
inline constexpr U8 RandomStartFrame{6183};
inline constexpr U8 Type{6189};
} // namespace Flipbook

namespace Data { // "data": a spawn volume's vertex or index stream
inline constexpr FieldId<GFF::ValueList<uint16_t>> Indices{8};
inline constexpr FieldId<GFF::ValueList<GFF::Vector3f>> Vertices{16};
inline constexpr U32 Semantic{6167};
inline constexpr U8 IsIndexData{6168};
inline constexpr U32 Type{6169};
inline constexpr U8 Looping{6171};
inline constexpr U8 Instanced{6172};
inline constexpr U32 Count{6173};
inline constexpr U32 PrimitiveType{6174};
inline constexpr U32 Frequency{6175};
} // namespace Data

namespace EmitterAttachment { // "emat"
inline constexpr U32 Type{6246};
inline constexpr Str Name{6247};
} // namespace EmitterAttachment

namespace Cloth { // "nclt"
inline constexpr F32 Thickness{6195};
inline constexpr F32 Density{6196};
inline constexpr F32 BendingStiffness{6197};
inline constexpr F32 StretchingStiffness{6198};
inline constexpr F32 DampingCoefficient{6199};
inline constexpr F32 Friction{6200};
inline constexpr F32 Pressure{6201};
inline constexpr F32 TearFactor{6202};
inline constexpr F32 CollisionResponseCoefficient{6203};
inline constexpr F32 AttachmentResponseCoefficient{6204};
inline constexpr F32 AttachmentTearFactor{6205};
inline constexpr U32 SolverIterations{6206};
inline constexpr V3 ExternalAcceleration{6207};
inline constexpr F32 WakeUpCounter{6208};
inline constexpr F32 SleepLinearVelocity{6209};
inline constexpr U8 Pressurized{6211}; // CF_PRESSURE
inline constexpr U8 Static{6212};
inline constexpr U8 DisableCollision{6213};
inline constexpr U8 SelfCollision{6214};
inline constexpr U8 Visualization{6215};
inline constexpr U8 Gravity{6216};
inline constexpr U8 Bending{6217};
inline constexpr U8 BendingOrtho{6218};
inline constexpr U8 Damping{6219};
inline constexpr U8 CollisionTwoWay{6220};
inline constexpr U8 TriangleCollision{6221};
inline constexpr U8 Tearable{6222};
inline constexpr U8 Hardware{6223};
inline constexpr U8 ComDamping{6224};
inline constexpr FieldId<GFF::ValueList<uint8_t>> CookedMesh{6232};
inline constexpr uint32_t MeshGroup = 6233; // an embedded "msgr", never written
} // namespace Cloth

namespace ClothAttachment { // "att "
inline constexpr U32 Method{6225};
inline constexpr U8 TwoWay{6227};
inline constexpr U8 Tearable{6228};
inline constexpr Str ShapeName{6229};
inline constexpr U32 VertexId{6230};
inline constexpr V3 LocalPosition{6231};
} // namespace ClothAttachment

// ---- .phy -----------------------------------------------------------------------------------

namespace CollisionObject { // "cobj"
inline constexpr F32 Density{6056};
inline constexpr U32 Motion{6057};
inline constexpr U32 CollisionGroup{6245}; // also of "shap"
} // namespace CollisionObject

namespace Shape { // "shap"
inline constexpr U32 Kind{6058};
inline constexpr Str PhysicsMaterial{6059};
inline constexpr FieldId<GFF::Quaternionf> Rotation{6060};
inline constexpr V4 Position{6061};
inline constexpr F32 Volume{6240};
inline constexpr Str ShapeName{6241};
inline constexpr U8 AllowEmitterSpawn{6244};
inline constexpr U32 CollisionGroup = CollisionObject::CollisionGroup;
inline constexpr U8 Fadeable{6252};
inline constexpr FieldId<GFF::GenericReference> KindBlock{6998};
} // namespace Shape

namespace ShapeBlock { // "boxs", "sphs", "caps", "mshs", "cvxs"
inline constexpr V3 BoxDimensions{6071};
inline constexpr F32 Radius{6072}; // sphere, capsule
inline constexpr F32 Height{6073}; // capsule
inline constexpr U32 MeshFlags{6074};
inline constexpr U32 HeightAxis{6075};
inline constexpr F32 HeightExtent{6076};
inline constexpr FieldId<GFF::ValueList<uint8_t>> CookedMesh{6077}; // mesh, convex
} // namespace ShapeBlock

namespace Joint { // "jnt "
inline constexpr Str Target{6078};
inline constexpr U32 Kind{6079};
inline constexpr FieldId<GFF::GenericReference> KindBlock{6080};
inline constexpr V3 LocalNormal1{6081};
inline constexpr V3 LocalNormal2{6082};
inline constexpr V3 LocalAnchor1{6083};
inline constexpr V3 LocalAnchor2{6084};
inline constexpr V3 LocalAxis1{6085};
inline constexpr V3 LocalAxis2{6086};
inline constexpr F32 MaxForce{6087};
inline constexpr F32 MaxTorque{6088};
inline constexpr U8 CollisionEnabled{6089};
} // namespace Joint

// A joint motor: velocity target, maximum force, free spin, at consecutive labels.
struct MotorFields {
    F32 velocityTarget;
    F32 maxForce;
    U8 freeSpin;
};
// A 6DOF drive: type, spring, damping, force limit, at consecutive labels.
struct DriveFields {
    U32 type;
    F32 spring;
    F32 damping;
    F32 forceLimit;
};

namespace Spherical { // "sphj"
inline constexpr V3 SwingAxis{6090};
inline constexpr F32 ProjectionDistance{6091};
inline constexpr V3 TwistLimitLow{6092};
inline constexpr V3 TwistLimitHigh{6093};
inline constexpr V3 SwingLimit{6094};
inline constexpr V3 TwistSpring{6095};
inline constexpr V3 SwingSpring{6096};
inline constexpr V3 JointSpring{6097};
inline constexpr U32 ProjectionMode{6098};
inline constexpr U32 Flags{6099};
} // namespace Spherical

namespace Revolute { // "revj"
inline constexpr V3 LimitLow{6100};
inline constexpr V3 LimitHigh{6101};
inline constexpr F32 ProjectionDistance{6102};
inline constexpr F32 ProjectionAngle{6103};
inline constexpr U32 ProjectionMode{6104};
inline constexpr V3 Spring{6105};
inline constexpr MotorFields Motor{{6106}, {6107}, {6108}};
inline constexpr U32 Flags{6109};
} // namespace Revolute

namespace Distance { // "dstj"
inline constexpr F32 MinDistance{6110};
inline constexpr F32 MaxDistance{6111};
inline constexpr V3 Spring{6112};
inline constexpr U32 Flags{6113};
} // namespace Distance

namespace Pulley { // "plyj"
inline constexpr V3 Pulley1{6114};
inline constexpr V3 Pulley2{6115};
inline constexpr F32 Distance{6116};
inline constexpr F32 Stiffness{6117};
inline constexpr F32 Ratio{6118};
inline constexpr MotorFields Motor{{6119}, {6120}, {6121}};
inline constexpr U32 Flags{6122};
} // namespace Pulley

namespace SixDof { // "d6j "
inline constexpr U32 XMotion{6123};
inline constexpr U32 YMotion{6124};
inline constexpr U32 ZMotion{6125};
inline constexpr U32 Swing1Motion{6126};
inline constexpr U32 Swing2Motion{6127};
inline constexpr U32 TwistMotion{6128};
inline constexpr V4 LinearLimit{6129};
inline constexpr V4 Swing1Limit{6130};
inline constexpr V4 Swing2Limit{6131};
inline constexpr V4 TwistLimitLow{6132};
inline constexpr V4 TwistLimitHigh{6133};
inline constexpr FieldId<GFF::Quaternionf> DriveOrientation{6134};
inline constexpr DriveFields XDrive{{6135}, {6136}, {6137}, {6138}};
inline constexpr DriveFields YDrive{{6139}, {6140}, {6141}, {6142}};
inline constexpr DriveFields ZDrive{{6143}, {6144}, {6145}, {6146}};
inline constexpr DriveFields SwingDrive{{6147}, {6148}, {6149}, {6150}};
inline constexpr DriveFields TwistDrive{{6151}, {6152}, {6153}, {6154}};
inline constexpr DriveFields SlerpDrive{{6155}, {6156}, {6157}, {6158}};
inline constexpr V3 DrivePosition{6159};
inline constexpr V3 DriveLinearVelocity{6160};
inline constexpr V3 DriveAngularVelocity{6161};
inline constexpr F32 ProjectionDistance{6162};
inline constexpr F32 ProjectionAngle{6163};
inline constexpr F32 GearRatio{6164};
inline constexpr U32 ProjectionMode{6165};
inline constexpr U32 Flags{6166};
} // namespace SixDof

} // namespace Fields

} // namespace Kordane::Mmh
