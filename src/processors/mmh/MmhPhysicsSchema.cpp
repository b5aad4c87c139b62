// The .phy schema: every struct type of the physics file, in definition order (which fixes the
// struct type indices in the file). "mdlh", last, is the top-level struct type.
//
// Field types: UINT8, UINT32, FLOAT32, Vector3f, Vector4f, Quaternionf, String; "reference" is
// a generic reference (a struct of any type); Children (6999) is a list of references to structs
// of any type.
#include "processors/mmh/MmhSchema.h"

#include "gff/GFFFormat.h"

namespace Kordane::Mmh {

namespace {

using GFF::FieldSpec;
using GFF::TypeSpec;
namespace T = GFF::FieldType;

constexpr FieldSpec U8(uint32_t label) { return GFF::Field(label, T::UINT8); }
constexpr FieldSpec U32(uint32_t label) { return GFF::Field(label, T::UINT32); }
constexpr FieldSpec F32(uint32_t label) { return GFF::Field(label, T::FLOAT32); }
constexpr FieldSpec V3(uint32_t label) { return GFF::Field(label, T::Vector3f); }
constexpr FieldSpec V4(uint32_t label) { return GFF::Field(label, T::Vector4f); }
constexpr FieldSpec Quat(uint32_t label) { return GFF::Field(label, T::Quaternionf); }
constexpr FieldSpec Str(uint32_t label) { return GFF::Field(label, T::String); }
constexpr FieldSpec Ref(uint32_t label) { return GFF::GenericReferenceField(label); }
constexpr FieldSpec Bytes(uint32_t label) { return GFF::ListField(label, T::UINT8); }
constexpr FieldSpec Children() { return GFF::GenericReferenceListField(6999); }

// 1 "sphj": spherical joint block
constexpr FieldSpec kSphj[] = {V3(6090), F32(6091), V3(6092), V3(6093), V3(6094),
                               V3(6095), V3(6096),  V3(6097), U32(6098), U32(6099)};
// 2 "revj": revolute joint block
constexpr FieldSpec kRevj[] = {V3(6100), V3(6101),  F32(6102), F32(6103), U32(6104),
                               V3(6105), F32(6106), F32(6107), U8(6108),  U32(6109)};
// 3 "plyj": pulley joint block
constexpr FieldSpec kPlyj[] = {V3(6114),  V3(6115),  F32(6116), F32(6117), F32(6118),
                               F32(6119), F32(6120), U8(6121),  U32(6122)};
// 7 "dstj": distance joint block
constexpr FieldSpec kDstj[] = {F32(6110), F32(6111), V3(6112), U32(6113)};
// 8 "d6j ": 6DOF joint block
constexpr FieldSpec kD6j[] = {
    U32(6123), U32(6124), U32(6125), U32(6126), U32(6127), U32(6128),                 // motions
    V4(6129),  V4(6130),  V4(6131),  V4(6132),  V4(6133),                             // soft limits
    Quat(6134),                                                                       // drive orientation
    U32(6135), F32(6136), F32(6137), F32(6138),                                       // X drive
    U32(6139), F32(6140), F32(6141), F32(6142),                                       // Y drive
    U32(6143), F32(6144), F32(6145), F32(6146),                                       // Z drive
    U32(6147), F32(6148), F32(6149), F32(6150),                                       // swing drive
    U32(6151), F32(6152), F32(6153), F32(6154),                                       // twist drive
    U32(6155), F32(6156), F32(6157), F32(6158),                                       // slerp drive
    V3(6159),  V3(6160),  V3(6161),                                                   // drive targets
    F32(6162), F32(6163), F32(6164), U32(6165), U32(6166)};
// 10 "jnt ": "Joint"
constexpr FieldSpec kJnt[] = {Str(6078), U32(6079), V3(6081),  V3(6082),  V3(6083), V3(6084),
                              V3(6085),  V3(6086),  F32(6087), F32(6088), U8(6089), Ref(6080)};
// 11 "cvxs": convex shape block
constexpr FieldSpec kCvxs[] = {Bytes(6077)};
// 12 "mshs": mesh shape block
constexpr FieldSpec kMshs[] = {U32(6074), U32(6075), F32(6076), Bytes(6077)};
// 13 "sphs": sphere shape block
constexpr FieldSpec kSphs[] = {F32(6072)};
// 14 "caps": capsule shape block
constexpr FieldSpec kCaps[] = {F32(6072), F32(6073)};
// 15 "boxs": box shape block
constexpr FieldSpec kBoxs[] = {V3(6071)};
// 16 "shap": "Shape"
constexpr FieldSpec kShap[] = {U32(6058), Str(6241), Str(6059), Quat(6060), V4(6061), U32(6245),
                               F32(6240), U8(6063),  U8(6064),  U8(6065),   U8(6066), U8(6067),
                               U8(6068),  U8(6069),  U8(6178),  U8(6179),   U8(6070), U8(6244),
                               U8(6252),  Ref(6998), Children()};
// 17 "cobj": "CollisionObject"
constexpr FieldSpec kCobj[] = {F32(6056), U32(6057), U32(6245), Children()};
// 18 "mshh": "MeshHierarchy"; 19 "mdlh": "ModelHierarchy", the top-level struct type
constexpr FieldSpec kNameAndChildren[] = {Str(6000), Children()};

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

std::span<const GFF::TypeSpec> PhySchema() { return kPhySchema; }

} // namespace Kordane::Mmh
