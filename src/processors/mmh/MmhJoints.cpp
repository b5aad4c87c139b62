// Joints in the .phy file: the "jnt " struct (target, kind, anchors, axes and normals in the two
// bodies' frames, breaking limits) and one struct of the joint kind's type with its settings.
#include "processors/mmh/MmhInternal.h"

#include "geometry/TextParsers.h"
#include "xml/XMLDocument.h"

#include "base/VxLog.h"
#include "platform/Platform.h"

#include <bit>
#include <cmath>
#include <locale>
#include <sstream>

namespace Kordane::Mmh {

namespace {

using namespace Fields;

// Passed as the line argument of Warn for the two Target checks in HandleJoint: a joint with no
// Target, and a Target that matches none of the gathered body names.
constexpr int kLineNoTarget = 2401;
constexpr int kLineUnresolvedTarget = 2402;

// Passed as the line argument of Log for three cases: the unknown "Type" warning and error in
// HandleJoint, and the out-of-range projection mode warning from each kind block that reads a
// mode.
constexpr int kLineUnknownJointType = 364;
constexpr int kLineUnknownJointKind = 2631;
constexpr int kLineProjectionMode6Dof = 2816;
constexpr int kLineProjectionModeRevolute = 3002;
constexpr int kLineProjectionModeSpherical = 3048;

// +infinity, the f32 0x7F800000.
const float kInfinity = std::bit_cast<float>(0x7F800000u);

// The value written to the "jnt " Kind field. HandleJoint casts it to uint32_t, so kJointUnknown
// is written as 0xFFFFFFFF.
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
// A point-on-line joint has no struct type: its kind block stays unset.
struct JointType {
    std::u16string_view keyword;
    int32_t kind;
    // Given to AddKindStruct, which looks up the struct type defined with this code, so every
    // nonzero code here must also appear in the .phy schema. A code of 0 makes HandleJoint return
    // before any kind block is created.
    uint32_t code; // 0: no kind struct
};
// Each entry's kind matches its enum value, and PointOnLine is the only entry with code 0.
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
    // The raw string decides whether the attribute is present. An absent or empty attribute
    // returns the caller's default. Present text is read into a zeroed vector, so any component
    // ReadVector leaves unset, including the fourth word, stays 0.
    if (ReadString(e, name).empty()) return defaultValue;
    Vector3f v{0, 0, 0, 0};
    ReadVector(e, name, v);
    return v;
}

// Empty: (0, 0, 0, 0); otherwise four numbers into (0, 0, 0, 1).
Vector4f ReadVector4(const XML_Document_Node& e, std::u16string_view name)
{
    // There is no caller default here: an absent attribute gives all zeros. Present text starts
    // from w = 1, so w stays 1 if ReadVector does not set the fourth component.
    if (ReadString(e, name).empty()) return Vector4f{0, 0, 0, 0};
    Vector4f v{0, 0, 0, 1};
    ReadVector(e, name, v);
    return v;
}

float ReadFloatOr(const XML_Document_Node& e, std::u16string_view name, float defaultValue)
{
    // An absent or empty attribute returns defaultValue unparsed. Otherwise ReadPhysicsFloat's
    // last argument is true only when the default is infinite, which here means MaxForce and
    // MaxTorque.
    return ReadString(e, name).empty() ? defaultValue : ReadPhysicsFloat(e, name, std::isinf(defaultValue));
}

uint32_t ReadUIntOr(const XML_Document_Node& e, std::u16string_view name, uint32_t defaultValue)
{
    // Uses the same absent-or-empty rule for unsigned values. Callers pass 2 for the 6DOF motions
    // and 0 for every flags attribute.
    return ReadString(e, name).empty() ? defaultValue : ReadUInt(e, name);
}

// A stream over an attribute's value, reading in the classic locale.
class ValueStream {
public:
    // Converts the attribute's UTF-16 text to a wide string. An absent attribute gives an empty
    // stream, so the first extraction fails and callers keep their presets.
    ValueStream(const XML_Document_Node& e, std::u16string_view name)
        : m_stream(Platform::Utf16ToWide(ReadString(e, name)), std::ios::in)
    {
        // With the classic locale, the decimal point is always a dot and there are no digit group
        // separators, so "0.5" reads the same whatever the global locale is.
        m_stream.imbue(std::locale::classic());
    }
    std::wistream& Get() { return m_stream; }

private:
    std::wistringstream m_stream;
};

// Drive type, spring, damping, force limit.
struct Drive {
    uint32_t type = 0;
    // These presets apply when the attribute is absent or empty: spring 0, damping 0, force limit
    // +infinity. SetDrive maps values[0..2] to spring, damping and forceLimit.
    float values[3] = {0.0f, 0.0f, kInfinity};
};

Drive ReadDrive(const XML_Document_Node& e, std::u16string_view name)
{
    Drive d;
    const std::u16string_view text = ReadString(e, name);
    // Empty text keeps every preset. Otherwise ParseUIntAndFloats fills the type and the three
    // floats from the text.
    if (!text.empty()) ParseUIntAndFloats(text, d.type, d.values);
    return d;
}

// Velocity target, maximum force, free-spin flag: two floats and one unsigned integer whose low
// byte is the flag, read one after the other without end checks; what cannot be read keeps its
// preset.
struct Motor {
    // The velocity target preset is +infinity, and it is written unchanged when "Motor" is absent.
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
    // Each extraction only assigns on success. After one fails, the stream's failbit stays set, so
    // every later read fails too. For example, "3.5" gives velocityTarget 3.5, maxForce 0 and
    // freeSpin false.
    if (in >> f) m.velocityTarget = f;
    if (in >> f) m.maxForce = f;
    unsigned int flag = 0;
    // Only the low byte counts: 256 gives false and 257 gives true.
    if (in >> flag) m.freeSpin = (flag & 0xFFu) != 0;
    return m;
}

// Low, then high, from one stream (empty included); each keeps its preset where the input ends,
// after the parser's warning.
template <typename V>
void ReadLimitPair(const XML_Document_Node& e, std::u16string_view name, V& ioLow, V& ioHigh)
{
    // Both reads share one stream, so the high value is read from where the low value stopped.
    // With separate streams, both would read the start of the text.
    ValueStream stream(e, name);
    Parse<V>(stream.Get(), ioLow);
    Parse<V>(stream.Get(), ioHigh);
}

// 0 or 1; anything else 0 after the warning.
uint32_t ReadProjectionMode(const XML_Document_Node& e, std::u16string_view name, int line)
{
    // Any value above 1 is logged with the caller's line and replaced by 0. The cast to int32_t
    // for %d prints 0xFFFFFFFF as -1.
    const uint32_t mode = ReadUInt(e, name);
    if (mode <= 1) return mode;
    Log(kSource, line, LOG_WARNING, "Unknown projection mode [%d]", static_cast<int32_t>(mode));
    return 0;
}

// Fills one DriveFields group. The "d6j " schema lists its rows as type, spring, damping,
// forceLimit, matching values[0..2] after the type.
void SetDrive(GFFWriter::StructHandle& s, const DriveFields& fields, const Drive& d)
{
    Set(s, fields.type, d.type);
    Set(s, fields.spring, d.values[0]);
    Set(s, fields.damping, d.values[1]);
    Set(s, fields.forceLimit, d.values[2]);
}

void SetMotor(GFFWriter::StructHandle& s, const MotorFields& fields, const Motor& m)
{
    Set(s, fields.velocityTarget, m.velocityTarget);
    Set(s, fields.maxForce, m.maxForce);
    // freeSpin is stored as a single byte, either 1 or 0.
    Set(s, fields.freeSpin, static_cast<uint8_t>(m.freeSpin ? 1 : 0));
}

// ---- Kind blocks ---------------------------------------------------------------------------

const Vector3f kZero{0, 0, 0, 0};
const Vector3f kLimitPreset{0, 0, 1, 0}; // value, restitution, hardness
const float kFiveDegrees = std::bit_cast<float>(0x3DB2B8BAu); // 0.0872664

// Both distances default to 0 and the spring defaults to zero. DistanceFlags is written without a
// mask, unlike the pulley, revolute and spherical flags.
void WriteDistance(const XML_Document_Node& e, GFFWriter::StructHandle& b)
{
    Set(b, Distance::MinDistance, ReadFloatOr(e, u"MinDistance", 0.0f));
    Set(b, Distance::MaxDistance, ReadFloatOr(e, u"MaxDistance", 0.0f));
    Set(b, Distance::Spring, ReadVector3(e, u"Spring", kZero));
    Set(b, Distance::Flags, ReadUIntOr(e, u"DistanceFlags", 0));
}

void WritePulley(const XML_Document_Node& e, GFFWriter::StructHandle& b)
{
    Set(b, Pulley::Pulley1, ReadVector3(e, u"Pulley1", kZero));
    Set(b, Pulley::Pulley2, ReadVector3(e, u"Pulley2", kZero));
    Set(b, Pulley::Distance, ReadFloatOr(e, u"Distance", 0.0f));
    Set(b, Pulley::Stiffness, ReadFloatOr(e, u"Stiffness", 1.0f));
    Set(b, Pulley::Ratio, ReadFloatOr(e, u"Ratio", 1.0f));
    SetMotor(b, Pulley::Motor, ReadMotor(e));
    // Only the two low bits are kept, so 7 is written as 3.
    Set(b, Pulley::Flags, ReadUIntOr(e, u"PulleyFlags", 0) & 0x3u);
}

void WriteRevolute(const XML_Document_Node& e, GFFWriter::StructHandle& b)
{
    // Both limits start from kLimitPreset, so whatever the Limit text does not supply keeps value
    // 0, restitution 0 and hardness 1.
    Vector3f low = kLimitPreset, high = kLimitPreset;
    ReadLimitPair(e, u"Limit", low, high);
    Set(b, Revolute::LimitLow, low);
    Set(b, Revolute::LimitHigh, high);
    Set(b, Revolute::ProjectionDistance, ReadFloatOr(e, u"ProjectionDistance", 1.0f));
    Set(b, Revolute::ProjectionAngle, ReadFloatOr(e, u"ProjectionAngle", kFiveDegrees));
    Set(b, Revolute::ProjectionMode, ReadProjectionMode(e, u"PROJECTIONMODE", kLineProjectionModeRevolute));
    Set(b, Revolute::Spring, ReadVector3(e, u"Spring", kZero));
    SetMotor(b, Revolute::Motor, ReadMotor(e));
    // Only the three low bits are kept, so 9 is written as 1.
    Set(b, Revolute::Flags, ReadUIntOr(e, u"RevoluteFlags", 0) & 0x7u);
}

void WriteSpherical(const XML_Document_Node& e, GFFWriter::StructHandle& b)
{
    // The swing axis defaults to +Z, the same default as LocalAxis1 and LocalAxis2 in HandleJoint.
    Set(b, Spherical::SwingAxis, ReadVector3(e, u"SwingAxis", Vector3f{0, 0, 1, 0}));
    Set(b, Spherical::ProjectionDistance, ReadFloatOr(e, u"ProjectionDistance", 1.0f));
    Vector3f low = kLimitPreset, high = kLimitPreset;
    ReadLimitPair(e, u"TwistLimit", low, high);
    Set(b, Spherical::TwistLimitLow, low);
    Set(b, Spherical::TwistLimitHigh, high);
    // The swing limit is read as one vector, not a low/high pair like the twist limit, and it
    // keeps kLimitPreset when absent.
    Set(b, Spherical::SwingLimit, ReadVector3(e, u"SwingLimit", kLimitPreset));
    Set(b, Spherical::TwistSpring, ReadVector3(e, u"TwistSpring", kZero));
    Set(b, Spherical::SwingSpring, ReadVector3(e, u"SwingSpring", kZero));
    Set(b, Spherical::JointSpring, ReadVector3(e, u"JointSpring", kZero));
    Set(b, Spherical::ProjectionMode, ReadProjectionMode(e, u"PROJECTIONMODE", kLineProjectionModeSpherical));
    // Only the five low bits are kept, so 0x25 is written as 0x05.
    Set(b, Spherical::Flags, ReadUIntOr(e, u"SphereFlags", 0) & 0x1Fu);
}

// The 6DOF block, in field order.
template <typename FieldType>
struct AttributeField {
    // The attribute read from the joint element, and the field or group of fields it fills.
    std::u16string_view attribute;
    FieldType field;
};
// Each motion defaults to 2 when its attribute is absent or empty.
constexpr AttributeField<FieldId<uint32_t>> kMotions[] = {
    {u"XMotion", SixDof::XMotion},           {u"YMotion", SixDof::YMotion},           {u"ZMotion", SixDof::ZMotion},
    {u"Swing1Motion", SixDof::Swing1Motion}, {u"Swing2Motion", SixDof::Swing2Motion}, {u"TwistMotion", SixDof::TwistMotion},
};
// Read with ReadVector4, so an absent soft limit is written as (0, 0, 0, 0).
constexpr AttributeField<FieldId<GFF::Vector4f>> kSoftLimits[] = {
    {u"LinearLimit", SixDof::LinearLimit}, {u"Swing1Limit", SixDof::Swing1Limit}, {u"Swing2Limit", SixDof::Swing2Limit}};
// Each drive expands to four fields through SetDrive.
constexpr AttributeField<DriveFields> kDrives[] = {
    {u"XDrive", SixDof::XDrive},         {u"YDrive", SixDof::YDrive},         {u"ZDrive", SixDof::ZDrive},
    {u"SwingDrive", SixDof::SwingDrive}, {u"TwistDrive", SixDof::TwistDrive}, {u"SlerpDrive", SixDof::SlerpDrive},
};
// Each drive target defaults to zero when absent.
constexpr AttributeField<FieldId<GFF::Vector3f>> kDriveTargets[] = {{u"DrivePos", SixDof::DrivePosition},
                                                                    {u"DriveLinVel", SixDof::DriveLinearVelocity},
                                                                    {u"DriveAngVel", SixDof::DriveAngularVelocity}};

// Fills the "d6j " fields in the same order the schema lists them.
void Write6Dof(const XML_Document_Node& e, GFFWriter::StructHandle& b)
{
    for (const auto& m : kMotions) Set(b, m.field, ReadUIntOr(e, m.attribute, 2));
    for (const auto& m : kSoftLimits) Set(b, m.field, ReadVector4(e, m.attribute));
    // The twist limits start at (0, 0, 0, 1), unlike the soft limits above, so an empty TwistLimit
    // still writes w = 1 for both limits.
    Vector4f low{0, 0, 0, 1}, high{0, 0, 0, 1};
    ReadLimitPair(e, u"TwistLimit", low, high);
    Set(b, SixDof::TwistLimitLow, low);
    Set(b, SixDof::TwistLimitHigh, high);
    Quaternionf orientation{0, 0, 0, 1};
    // The orientation stays the identity quaternion (0, 0, 0, 1) when the attribute is absent or
    // empty.
    if (!ReadString(e, u"DriveOrientation").empty()) ReadVector(e, u"DriveOrientation", orientation);
    Set(b, SixDof::DriveOrientation, orientation);
    for (const auto& d : kDrives) SetDrive(b, d.field, ReadDrive(e, d.attribute));
    for (const auto& t : kDriveTargets) Set(b, t.field, ReadVector3(e, t.attribute, kZero));
    // The 6DOF projection distance defaults to 0.1, while revolute and spherical default to 1.0.
    Set(b, SixDof::ProjectionDistance, ReadFloatOr(e, u"ProjectionDistance", 0.1f));
    Set(b, SixDof::ProjectionAngle, ReadFloatOr(e, u"ProjectionAngle", kFiveDegrees));
    Set(b, SixDof::GearRatio, ReadFloatOr(e, u"GearRatio", 1.0f));
    Set(b, SixDof::ProjectionMode, ReadProjectionMode(e, u"ProjectionMode", kLineProjectionMode6Dof));
    const uint32_t flags = ReadUInt(e, u"D6Flags");
    // Only 1 and 2 are kept. Every other value is written as 0, including 3, which has both bits
    // set.
    Set(b, SixDof::Flags, flags == 1 || flags == 2 ? flags : 0u);
}

// The names of every mesh hierarchy and shape below the walk's root, once per walk; false when
// there is no walk.
bool GatherBodyNames(JointTargets& targets)
{
    // Without a root there is nothing to check against, so HandleJoint skips both Target warnings.
    if (!targets.root) return false;
    // The names are gathered on the first joint of a walk, and later joints reuse the same set.
    if (targets.gathered) return true;
    targets.gathered = true;
    // Traverses depth first with an explicit stack instead of recursion. Visit order does not
    // matter because only names are collected.
    VxDynArray<const XML_Document_Node*> pending;
    pending.Add(targets.root);
    while (pending.Size()) {
        const XML_Document_Node* node = pending[pending.Size() - 1];
        pending.RemoveLast();
        // Element names are compared ignoring ASCII case. A matching element without a Name adds
        // nothing.
        if (node->Name().EqualsNoCaseAscii(u"MeshHierarchy") || node->Name().EqualsNoCaseAscii(u"Shape")) {
            const std::u16string_view name = node->GetAttribute(u"Name");
            if (!name.empty()) targets.names.insert(name);
        }
        for (const XML_Document_Node* child : node->GetChildren())
            if (child) pending.Add(child);
    }
    return true;
}

} // namespace

void HandleJoint(WalkState& ctx, const XML_Document_Node& e, GFFWriter::StructHandle* s)
{
    // Does nothing without a struct to fill. Otherwise it writes the "jnt " fields, then creates
    // and fills a kind block for a known kind that has a struct type.
    if (!s) return;
    // Defaults: normals +X, anchors at the origin, axes +Z, force and torque limits +infinity.
    // Every value is read before the first field is written.
    const Vector3f normal1 = ReadVector3(e, u"LocalNormal1", Vector3f{1, 0, 0, 0});
    const Vector3f normal2 = ReadVector3(e, u"LocalNormal2", Vector3f{1, 0, 0, 0});
    const Vector3f anchor1 = ReadVector3(e, u"LocalAnchor1", kZero);
    const Vector3f anchor2 = ReadVector3(e, u"LocalAnchor2", kZero);
    const Vector3f axis1 = ReadVector3(e, u"LocalAxis1", Vector3f{0, 0, 1, 0});
    const Vector3f axis2 = ReadVector3(e, u"LocalAxis2", Vector3f{0, 0, 1, 0});
    const float maxForce = ReadFloatOr(e, u"MaxForce", kInfinity);
    const float maxTorque = ReadFloatOr(e, u"MaxTorque", kInfinity);
    const VxString type(ReadString(e, u"Type")); // named in the messages below
    const JointType* joint = FindKeyword(kJointTypes, type.View());
    // An unmatched Type carries on with kind -1, so the common fields are still written.
    const int32_t kind = joint ? joint->kind : kJointUnknown;
    if (!joint) Log(kSource, kLineUnknownJointType, LOG_WARNING, "Unknown joint type: [%ls]", type);

    // Checked against the model's bodies (a joint handled on its own, outside a walk, has
    // nothing to check against).
    const std::u16string_view target = ReadString(e, u"Target");
    // Gathers the names on the first call of a walk. It returns false only when there is no walk
    // root, and then no check is made.
    const bool check = GatherBodyNames(ctx.carried.jointTargets);
    // An empty target is warned about. Otherwise a target missing from the name set is warned
    // about. Either way, the target is written exactly as read.
    if (check && target.empty())
        Warn(kSource, kLineNoTarget, "Joint [%ls] has no Target: the body it attaches to is not named", type);
    else if (check && !ctx.carried.jointTargets.names.count(target))
        Warn(kSource, kLineUnresolvedTarget, "Joint [%ls] targets [%ls], which names no mesh hierarchy or shape of this model",
             type, std::u16string(target));
    SetString(*ctx.writer, *s, Joint::Target, target);
    // An unknown kind is written as 0xFFFFFFFF.
    Set(*s, Joint::Kind, static_cast<uint32_t>(kind));
    Set(*s, Joint::LocalNormal1, normal1);
    Set(*s, Joint::LocalNormal2, normal2);
    Set(*s, Joint::LocalAnchor1, anchor1);
    Set(*s, Joint::LocalAnchor2, anchor2);
    Set(*s, Joint::LocalAxis1, axis1);
    Set(*s, Joint::LocalAxis2, axis2);
    Set(*s, Joint::MaxForce, maxForce);
    Set(*s, Joint::MaxTorque, maxTorque);
    // Any nonzero CollisionEnabled value is written as 1.
    Set(*s, Joint::CollisionEnabled, static_cast<uint8_t>(ReadUInt(e, u"CollisionEnabled") != 0 ? 1 : 0));

    // An unknown Type logs this error as well as the earlier warning, and leaves KindBlock unset.
    if (!joint) {
        Log(kSource, kLineUnknownJointKind, LOG_ERROR, "Unknown joint type [%d]", kind);
        return;
    }
    if (joint->code == 0) return; // point on line: no struct type, the kind block stays unset
    // The struct is created and referenced from KindBlock before its fields are filled.
    GFFWriter::StructHandle block = AddKindStruct(ctx, *s, Joint::KindBlock, joint->code);
    switch (kind) {
    case kJoint6Dof: Write6Dof(e, block); break;
    case kJointDistance: WriteDistance(e, block); break;
    case kJointPulley: WritePulley(e, block); break;
    case kJointRevolute: WriteRevolute(e, block); break;
    case kJointSpherical: WriteSpherical(e, block); break;
    // These kinds still get a block, and their schema types have no fields.
    default: break; // cylindrical, fixed, point in plane, prismatic: no settings
    }
}

} // namespace Kordane::Mmh
