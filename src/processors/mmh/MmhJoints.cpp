// Joints in the .phy file: the "jnt " struct (target, kind, anchors, axes and normals in the two
// bodies' frames, breaking limits) and one struct of the joint kind's type with its settings.
#include "processors/mmh/MmhInternal.h"

#include "geometry/TextParsers.h"
#include "xml/XMLDocument.h"

#include "base/VxLog.h"

#include <bit>
#include <cmath>
#include <locale>
#include <sstream>

namespace Kordane::Mmh {

namespace {

using namespace PhysicsFields;

constexpr int kLineNoTarget = 2401;
constexpr int kLineUnresolvedTarget = 2402;

constexpr int kLineUnknownJointType = 364;
constexpr int kLineUnknownJointKind = 2631;
constexpr int kLineProjectionMode6Dof = 2816;
constexpr int kLineProjectionModeRevolute = 3002;
constexpr int kLineProjectionModeSpherical = 3048;

// +infinity, the f32 0x7F800000.
const float kInfinity = std::bit_cast<float>(0x7F800000u);

enum JointKind : int32_t {
    kJointUnknown = -1,
    kJointCylindrical = 0,
    kJoint6Dof = 1,
    kJointDistance = 2,
    kJointFixed = 3,
    kJointPointInPlane = 4,
    kJointPointOnLine = 5,
    kJointPrismatic = 6,
    kJointPulley = 7,
    kJointRevolute = 8,
    kJointSpherical = 9,
};

// Joint kinds by "Type", in the order they are tested, with the struct type of the kind block.
// A point-on-line joint has no struct type: its 6080 stays unset.
struct JointType {
    std::u16string_view keyword;
    int32_t kind;
    uint32_t code; // 0: no kind struct
};
constexpr JointType kJointTypes[] = {
    {u"Cylindrical", kJointCylindrical, GFF::FourCC("cylj")},
    {u"6DOF", kJoint6Dof, GFF::FourCC("d6j ")},
    {u"Distance", kJointDistance, GFF::FourCC("dstj")},
    {u"Fixed", kJointFixed, GFF::FourCC("fxdj")},
    {u"PointInPlane", kJointPointInPlane, GFF::FourCC("pipj")},
    {u"PointOnLine", kJointPointOnLine, 0},
    {u"Prismatic", kJointPrismatic, GFF::FourCC("prsj")},
    {u"Pulley", kJointPulley, GFF::FourCC("plyj")},
    {u"Revolute", kJointRevolute, GFF::FourCC("revj")},
    {u"Spherical", kJointSpherical, GFF::FourCC("sphj")},
};

// ---- Readings ------------------------------------------------------------------------------

// Empty: the default; otherwise three numbers into (0, 0, 0).
Vector3f ReadVector3(const XML_Document_Node& e, std::u16string_view name, const Vector3f& defaultValue)
{
    if (ReadString(e, name).empty()) return defaultValue;
    Vector3f v{0, 0, 0, 0};
    ReadVector(e, name, v);
    return v;
}

// Empty: (0, 0, 0, 0); otherwise four numbers into (0, 0, 0, 1).
Vector4f ReadVector4(const XML_Document_Node& e, std::u16string_view name)
{
    if (ReadString(e, name).empty()) return Vector4f{0, 0, 0, 0};
    Vector4f v{0, 0, 0, 1};
    ReadVector(e, name, v);
    return v;
}

float ReadFloatOr(const XML_Document_Node& e, std::u16string_view name, float defaultValue)
{
    return ReadString(e, name).empty() ? defaultValue : ReadPhysicsFloat(e, name, std::isinf(defaultValue));
}

uint32_t ReadUIntOr(const XML_Document_Node& e, std::u16string_view name, uint32_t defaultValue)
{
    return ReadString(e, name).empty() ? defaultValue : ReadUInt(e, name);
}

// A stream over an attribute's value, reading in the classic locale.
class ValueStream {
public:
    ValueStream(const XML_Document_Node& e, std::u16string_view name)
        : m_stream(ToWideText(ReadString(e, name)), std::ios::in)
    {
        m_stream.imbue(std::locale::classic());
    }
    std::wistream& Get() { return m_stream; }

private:
    std::wistringstream m_stream;
};

// Drive type, spring, damping, force limit.
struct Drive {
    uint32_t type = 0;
    float values[3] = {0.0f, 0.0f, kInfinity};
};

Drive ReadDrive(const XML_Document_Node& e, std::u16string_view name)
{
    Drive d;
    const VxString& text = ReadString(e, name);
    if (!text.IsEmpty()) ParseUIntAndFloats(text, d.type, d.values);
    return d;
}

// Velocity target, maximum force, free-spin flag: two floats and one unsigned integer whose low
// byte is the flag, read one after the other without end checks; what cannot be read keeps its
// preset.
struct Motor {
    float velocityTarget = kInfinity;
    float maxForce = 0.0f;
    bool freeSpin = false;
};

Motor ReadMotor(const XML_Document_Node& e)
{
    Motor m;
    ValueStream stream(e, u"Motor");
    std::wistream& in = stream.Get();
    float f = 0.0f;
    if (in >> f) m.velocityTarget = f;
    if (in >> f) m.maxForce = f;
    unsigned int flag = 0;
    if (in >> flag) m.freeSpin = (flag & 0xFFu) != 0;
    return m;
}

// Low, then high, from one stream (empty included); each keeps its preset where the input ends,
// after the parser's warning.
template <typename V>
void ReadLimitPair(const XML_Document_Node& e, std::u16string_view name, V& ioLow, V& ioHigh)
{
    ValueStream stream(e, name);
    Parse<V>(stream.Get(), ioLow);
    Parse<V>(stream.Get(), ioHigh);
}

// 0 or 1; anything else 0 after the warning.
uint32_t ReadProjectionMode(const XML_Document_Node& e, std::u16string_view name, int line)
{
    const uint32_t mode = ReadUInt(e, name);
    if (mode <= 1) return mode;
    Log(kSource, line, LOG_WARNING, "Unknown projection mode [%d]", static_cast<int32_t>(mode));
    return 0;
}

void SetDrive(GFFWriter::StructHandle& s, uint32_t firstLabel, const Drive& d)
{
    SetU32(s, firstLabel, d.type);
    for (uint32_t i = 0; i < 3; ++i) SetF32(s, firstLabel + 1 + i, d.values[i]);
}

void SetMotor(GFFWriter::StructHandle& s, uint32_t firstLabel, const Motor& m)
{
    SetF32(s, firstLabel, m.velocityTarget);
    SetF32(s, firstLabel + 1, m.maxForce);
    SetU8(s, firstLabel + 2, m.freeSpin ? 1 : 0);
}

// ---- Kind blocks ---------------------------------------------------------------------------

const Vector3f kZero{0, 0, 0, 0};
const Vector3f kLimitPreset{0, 0, 1, 0}; // value, restitution, hardness
const float kFiveDegrees = std::bit_cast<float>(0x3DB2B8BAu); // 0.0872664

void WriteDistance(const XML_Document_Node& e, GFFWriter::StructHandle& b)
{
    SetF32(b, 6110, ReadFloatOr(e, u"MinDistance", 0.0f));
    SetF32(b, 6111, ReadFloatOr(e, u"MaxDistance", 0.0f));
    SetVector3(b, 6112, ReadVector3(e, u"Spring", kZero));
    SetU32(b, 6113, ReadUIntOr(e, u"DistanceFlags", 0));
}

void WritePulley(const XML_Document_Node& e, GFFWriter::StructHandle& b)
{
    SetVector3(b, 6114, ReadVector3(e, u"Pulley1", kZero));
    SetVector3(b, 6115, ReadVector3(e, u"Pulley2", kZero));
    SetF32(b, 6116, ReadFloatOr(e, u"Distance", 0.0f));
    SetF32(b, 6117, ReadFloatOr(e, u"Stiffness", 1.0f));
    SetF32(b, 6118, ReadFloatOr(e, u"Ratio", 1.0f));
    SetMotor(b, 6119, ReadMotor(e));
    SetU32(b, 6122, ReadUIntOr(e, u"PulleyFlags", 0) & 0x3u);
}

void WriteRevolute(const XML_Document_Node& e, GFFWriter::StructHandle& b)
{
    Vector3f low = kLimitPreset, high = kLimitPreset;
    ReadLimitPair(e, u"Limit", low, high);
    SetVector3(b, 6100, low);
    SetVector3(b, 6101, high);
    SetF32(b, 6102, ReadFloatOr(e, u"ProjectionDistance", 1.0f));
    SetF32(b, 6103, ReadFloatOr(e, u"ProjectionAngle", kFiveDegrees));
    SetU32(b, 6104, ReadProjectionMode(e, u"PROJECTIONMODE", kLineProjectionModeRevolute));
    SetVector3(b, 6105, ReadVector3(e, u"Spring", kZero));
    SetMotor(b, 6106, ReadMotor(e));
    SetU32(b, 6109, ReadUIntOr(e, u"RevoluteFlags", 0) & 0x7u);
}

void WriteSpherical(const XML_Document_Node& e, GFFWriter::StructHandle& b)
{
    SetVector3(b, 6090, ReadVector3(e, u"SwingAxis", Vector3f{0, 0, 1, 0}));
    SetF32(b, 6091, ReadFloatOr(e, u"ProjectionDistance", 1.0f));
    Vector3f low = kLimitPreset, high = kLimitPreset;
    ReadLimitPair(e, u"TwistLimit", low, high);
    SetVector3(b, 6092, low);
    SetVector3(b, 6093, high);
    SetVector3(b, 6094, ReadVector3(e, u"SwingLimit", kLimitPreset));
    SetVector3(b, 6095, ReadVector3(e, u"TwistSpring", kZero));
    SetVector3(b, 6096, ReadVector3(e, u"SwingSpring", kZero));
    SetVector3(b, 6097, ReadVector3(e, u"JointSpring", kZero));
    SetU32(b, 6098, ReadProjectionMode(e, u"PROJECTIONMODE", kLineProjectionModeSpherical));
    SetU32(b, 6099, ReadUIntOr(e, u"SphereFlags", 0) & 0x1Fu);
}

// The 6DOF block, in field order.
struct MotionField {
    std::u16string_view attribute;
    uint32_t label;
};
constexpr MotionField kMotions[] = {
    {u"XMotion", 6123},      {u"YMotion", 6124},      {u"ZMotion", 6125},
    {u"Swing1Motion", 6126}, {u"Swing2Motion", 6127}, {u"TwistMotion", 6128},
};
constexpr MotionField kSoftLimits[] = {{u"LinearLimit", 6129}, {u"Swing1Limit", 6130}, {u"Swing2Limit", 6131}};
constexpr MotionField kDrives[] = {
    {u"XDrive", 6135},     {u"YDrive", 6139},     {u"ZDrive", 6143},
    {u"SwingDrive", 6147}, {u"TwistDrive", 6151}, {u"SlerpDrive", 6155},
};
constexpr MotionField kDriveTargets[] = {{u"DrivePos", 6159}, {u"DriveLinVel", 6160}, {u"DriveAngVel", 6161}};

void Write6Dof(const XML_Document_Node& e, GFFWriter::StructHandle& b)
{
    for (const MotionField& m : kMotions) SetU32(b, m.label, ReadUIntOr(e, m.attribute, 2));
    for (const MotionField& m : kSoftLimits) SetVector4(b, m.label, ReadVector4(e, m.attribute));
    Vector4f low{0, 0, 0, 1}, high{0, 0, 0, 1};
    ReadLimitPair(e, u"TwistLimit", low, high);
    SetVector4(b, 6132, low);
    SetVector4(b, 6133, high);
    Quaternionf orientation{0, 0, 0, 1};
    if (!ReadString(e, u"DriveOrientation").empty()) ReadVector(e, u"DriveOrientation", orientation);
    SetQuaternion(b, 6134, orientation);
    for (const MotionField& d : kDrives) SetDrive(b, d.label, ReadDrive(e, d.attribute));
    for (const MotionField& t : kDriveTargets) SetVector3(b, t.label, ReadVector3(e, t.attribute, kZero));
    SetF32(b, 6162, ReadFloatOr(e, u"ProjectionDistance", 0.1f));
    SetF32(b, 6163, ReadFloatOr(e, u"ProjectionAngle", kFiveDegrees));
    SetF32(b, 6164, ReadFloatOr(e, u"GearRatio", 1.0f));
    SetU32(b, 6165, ReadProjectionMode(e, u"ProjectionMode", kLineProjectionMode6Dof));
    const uint32_t flags = ReadUInt(e, u"D6Flags");
    SetU32(b, 6166, flags == 1 || flags == 2 ? flags : 0);
}

// The names of every mesh hierarchy and shape below the walk's root, once per walk; false when
// there is no walk.
bool GatherBodyNames(MmhScratch& scratch)
{
    if (!scratch.bodyRoot) return false;
    if (scratch.bodyNamesGathered) return true;
    scratch.bodyNamesGathered = true;
    VxDynArray<const XML_Document_Node*> pending;
    pending.Add(scratch.bodyRoot);
    while (pending.Size()) {
        const XML_Document_Node* node = pending[pending.Size() - 1];
        pending.RemoveLast();
        if (node->Name().EqualsNoCaseAscii(u"MeshHierarchy") || node->Name().EqualsNoCaseAscii(u"Shape")) {
            const std::u16string_view name = node->GetAttribute(u"Name");
            if (!name.empty()) scratch.bodyNames.insert(name);
        }
        for (const XML_Document_Node* child : node->GetChildren())
            if (child) pending.Add(child);
    }
    return true;
}

} // namespace

void HandleJoint(Context& ctx, const XML_Document_Node& e, GFFWriter::StructHandle* s)
{
    if (!s) return;
    const Vector3f normal1 = ReadVector3(e, u"LocalNormal1", Vector3f{1, 0, 0, 0});
    const Vector3f normal2 = ReadVector3(e, u"LocalNormal2", Vector3f{1, 0, 0, 0});
    const Vector3f anchor1 = ReadVector3(e, u"LocalAnchor1", kZero);
    const Vector3f anchor2 = ReadVector3(e, u"LocalAnchor2", kZero);
    const Vector3f axis1 = ReadVector3(e, u"LocalAxis1", Vector3f{0, 0, 1, 0});
    const Vector3f axis2 = ReadVector3(e, u"LocalAxis2", Vector3f{0, 0, 1, 0});
    const float maxForce = ReadFloatOr(e, u"MaxForce", kInfinity);
    const float maxTorque = ReadFloatOr(e, u"MaxTorque", kInfinity);
    const VxString& type = ReadString(e, u"Type");
    const JointType* joint = nullptr;
    for (const JointType& j : kJointTypes)
        if (type.EqualsNoCaseAscii(j.keyword)) {
            joint = &j;
            break;
        }
    const int32_t kind = joint ? joint->kind : kJointUnknown;
    if (!joint) Log(kSource, kLineUnknownJointType, LOG_WARNING, "Unknown joint type: [%ls]", type);

    // Checked against the model's bodies (a joint handled on its own, outside a walk, has
    // nothing to check against).
    const std::u16string_view target = ReadString(e, u"Target");
    const bool check = GatherBodyNames(ctx.scratch);
    if (check && target.empty())
        Warn(kSource, kLineNoTarget, "Joint [%ls] has no Target: the body it attaches to is not named", type);
    else if (check && !ctx.scratch.bodyNames.count(target))
        Warn(kSource, kLineUnresolvedTarget, "Joint [%ls] targets [%ls], which names no mesh hierarchy or shape of this model",
             type, std::u16string(target));
    SetString(*ctx.writer, *s, 6078, target);
    SetU32(*s, 6079, static_cast<uint32_t>(kind));
    SetVector3(*s, 6081, normal1);
    SetVector3(*s, 6082, normal2);
    SetVector3(*s, 6083, anchor1);
    SetVector3(*s, 6084, anchor2);
    SetVector3(*s, 6085, axis1);
    SetVector3(*s, 6086, axis2);
    SetF32(*s, 6087, maxForce);
    SetF32(*s, 6088, maxTorque);
    SetU8(*s, 6089, ReadUInt(e, u"CollisionEnabled") != 0 ? 1 : 0);

    if (!joint) {
        Log(kSource, kLineUnknownJointKind, LOG_ERROR, "Unknown joint type [%d]", kind);
        return;
    }
    if (joint->code == 0) return; // point on line: no struct type, 6080 stays unset
    GFFWriter::StructHandle block = AddKindStruct(ctx, *s, 6080, joint->code);
    switch (kind) {
    case kJoint6Dof: Write6Dof(e, block); break;
    case kJointDistance: WriteDistance(e, block); break;
    case kJointPulley: WritePulley(e, block); break;
    case kJointRevolute: WriteRevolute(e, block); break;
    case kJointSpherical: WriteSpherical(e, block); break;
    default: break; // cylindrical, fixed, point in plane, prismatic: no settings
    }
}

} // namespace Kordane::Mmh
