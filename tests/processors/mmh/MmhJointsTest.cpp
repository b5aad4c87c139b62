// Joints: the "jnt " struct with its defaults, every kind block with its readings (vectors,
// limit pairs, motors, drives, projection modes, flag masks), and the kinds without a block.
#include "MmhPhysicsTestSupport.h"

using namespace MmhPhysicsTest;

namespace {

using Joints = HandlerTest;

// Logged once for each attribute that ends before three numbers are read; the tests count these to
// tell which vectors came up short.
const std::string kVector3Warning = "ProcessorCommon: WARNING: Input ended before finishing Parse<Vector3f>()";
const std::string kVector4Warning = "ProcessorCommon: WARNING: Input ended before finishing Parse<Vector4f>()";

// Floats(..., 4) reads back four floats, so each expectation has four. The fourth defaults to 0,
// which lets a three-number vector be written as V(x, y, z).
std::vector<float> V(float x, float y, float z, float w = 0) { return {x, y, z, w}; }

} // namespace

TEST_F(Joints, FixedJointWithoutAttributesHasEveryDefault)
{
    // Run parses the element with HandleJoint under the "jnt " code and returns the written
    // struct; this test and the ones below read its labels back.
    GFFWriter::StructHandle s = Run(HandleJoint, "jnt ", R"(<Joint Type="Fixed"/>)");
    EXPECT_EQ(Str(s, 6078), "<none>");
    // Kind 3 is Fixed, as the table in KindsByTypeAndTheirBlocks shows.
    EXPECT_EQ(U32(s, 6079), 3u);
    EXPECT_EQ(Floats(s, 6081, 4), V(1, 0, 0));
    EXPECT_EQ(Floats(s, 6082, 4), V(1, 0, 0));
    EXPECT_EQ(Floats(s, 6083, 4), V(0, 0, 0));
    EXPECT_EQ(Floats(s, 6084, 4), V(0, 0, 0));
    EXPECT_EQ(Floats(s, 6085, 4), V(0, 0, 1));
    EXPECT_EQ(Floats(s, 6086, 4), V(0, 0, 1));
    // The two presets are checked as raw bits. A value that only compares equal as a float would
    // not pass.
    EXPECT_EQ(Bits(s, 6087), 0x7F800000u);
    EXPECT_EQ(Bits(s, 6088), 0x7F800000u);
    EXPECT_EQ(U8(s, 6089), 0);
    uint32_t type = 0;
    // Referenced follows the reference at 6080 and also reports the field's stored type, so the
    // kind block and its type can both be checked.
    GFFWriter::StructHandle block = Referenced(s, 6080, &type);
    // The field type is the struct flag combined with the block's own type, not a bare reference.
    EXPECT_EQ(type, GFF::kFlagStruct | TypeOf("fxdj"));
    EXPECT_EQ(CodeOf(block), GFF::FourCC("fxdj"));
    // A bare Fixed joint logs nothing. Missing attributes take their defaults silently.
    EXPECT_EQ(m_lines, std::vector<std::string>{});
}

TEST_F(Joints, JointFieldsAsRead)
{
    // LocalNormal2="5" holds one number, which produces the one Vector3 warning below.
    // MaxTorque="abc" cannot be read at all and logs nothing.
    GFFWriter::StructHandle s = Run(HandleJoint, "jnt ",
                                    R"(<Joint Type="prismatic" Target=" Body 2" LocalNormal1="0 1 0" LocalNormal2="5")"
                                    R"( LocalAnchor1="1 2 3" LocalAxis2="0 -1 0" MaxForce="100" MaxTorque="abc")"
                                    R"( CollisionEnabled="0x10"/>)");
    EXPECT_EQ(Str(s, 6078), " Body 2"); // unchanged
    // The lower-case "prismatic" still gives kind 6, so the type name is matched without regard to
    // case.
    EXPECT_EQ(U32(s, 6079), 6u);
    EXPECT_EQ(Floats(s, 6081, 4), V(0, 1, 0));
    EXPECT_EQ(Floats(s, 6082, 4), V(5, 0, 0)); // given: read into (0, 0, 0), not the default
    EXPECT_EQ(Floats(s, 6083, 4), V(1, 2, 3));
    EXPECT_EQ(Floats(s, 6086, 4), V(0, -1, 0));
    EXPECT_EQ(F32(s, 6087), 100.0f);
    // An unreadable MaxTorque gives 0.0 here, not the preset that 6088 holds when the attribute is
    // absent.
    EXPECT_EQ(F32(s, 6088), 0.0f);
    // The hex value 0x10 is accepted and stored as 1.
    EXPECT_EQ(U8(s, 6089), 1);
    EXPECT_EQ(CodeOf(Referenced(s, 6080)), GFF::FourCC("prsj"));
    // Only LocalNormal2 warns. The unreadable MaxTorque adds no message.
    EXPECT_EQ(m_lines, std::vector<std::string>{kVector3Warning});
}

TEST_F(Joints, KindsByTypeAndTheirBlocks)
{
    struct Case {
        const char* type;
        uint32_t kind;
        // A code is an empty string when the kind writes no block. The check at `*c.code` relies
        // on that.
        const char* code; // "" for no kind struct
    } cases[] = {
        {"Cylindrical", 0, "cylj"}, {"6dof", 1, "d6j "},      {"DISTANCE", 2, "dstj"}, {"Fixed", 3, "fxdj"},
        {"PointInPlane", 4, "pipj"}, {"PointOnLine", 5, ""},  {"Prismatic", 6, "prsj"}, {"Pulley", 7, "plyj"},
        {"revolute", 8, "revj"},    {"Spherical", 9, "sphj"}, {"Hinge", 0xFFFFFFFFu, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        // Messages build up across Runs, so each case starts from an empty list.
        m_lines.clear();
        GFFWriter::StructHandle s = Run(HandleJoint, "jnt ", std::string(R"(<Joint Type=")") + c.type + "\"/>");
        // Kinds follow the table's order from 0 to 9. An unknown name such as "Hinge" is stored as
        // 0xFFFFFFFF, the -1 of the error message.
        EXPECT_EQ(U32(s, 6079), c.kind);
        uint32_t type = 0;
        GFFWriter::StructHandle block = Referenced(s, 6080, &type);
        if (*c.code) {
            EXPECT_EQ(type & GFF::kFlagStruct, GFF::kFlagStruct);
            // The block's four-character code comes from the writer's struct definition and is
            // compared as its four bytes in memory.
            const uint32_t code = m_writer->GetStructDefinition(block.GetStructType()).typeCode;
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(&code), 4), c.code);
        } else {
            // With no block, the field at 6080 has no type at all rather than a null struct.
            EXPECT_EQ(type, GFF::kNone); // 6080 never set
        }
    }
    // A point-on-line joint is written without a block and without a message; an unknown type
    // gets both messages.
    m_lines.clear();
    Run(HandleJoint, "jnt ", R"(<Joint Type="PointOnLine"/>)");
    EXPECT_EQ(m_lines, std::vector<std::string>{});
    // Two messages for an unknown type: a warning that names the text, then an error that gives
    // the resulting kind as -1.
    Run(HandleJoint, "jnt ", R"(<Joint Type="Hinge"/>)");
    EXPECT_EQ(m_lines, (std::vector<std::string>{"ProcessorMmh: WARNING: Unknown joint type: [Hinge]",
                                                 "ProcessorMmh: ERROR: Unknown joint type [-1]"}));
}

TEST_F(Joints, RevoluteBlock)
{
    // An unknown PROJECTIONMODE of 2, and flags of 0xFF that come back as 7, so only the low three
    // bits survive.
    GFFWriter::StructHandle block = Referenced(
        Run(HandleJoint, "jnt ", R"(<Joint Type="revolute" PROJECTIONMODE="2" RevoluteFlags="0xFF"/>)"), 6080);
    // With no Limit, both limits are (0, 0, 1). The run still logs two Vector3 warnings, as the
    // expectation below shows.
    EXPECT_EQ(Floats(block, 6100, 4), V(0, 0, 1));
    EXPECT_EQ(Floats(block, 6101, 4), V(0, 0, 1));
    EXPECT_EQ(F32(block, 6102), 1.0f);
    EXPECT_EQ(Bits(block, 6103), 0x3DB2B8BAu);
    // An unknown projection mode leaves the mode at 0.
    EXPECT_EQ(U32(block, 6104), 0u);
    EXPECT_EQ(Floats(block, 6105, 4), V(0, 0, 0));
    EXPECT_EQ(Bits(block, 6106), 0x7F800000u);
    EXPECT_EQ(F32(block, 6107), 0.0f);
    EXPECT_EQ(U8(block, 6108), 0);
    EXPECT_EQ(U32(block, 6109), 7u);
    EXPECT_EQ(m_lines, (std::vector<std::string>{kVector3Warning, kVector3Warning,
                                                 "ProcessorMmh: WARNING: Unknown projection mode [2]"}));

    m_lines.clear();
    // Limit gives six numbers: the first three are the low limit and the last three the high.
    // ProjectionMode and PROJECTIONMODE are both 1 here, so the mode is 1 whichever spelling is
    // read.
    block = Referenced(Run(HandleJoint, "jnt ",
                           R"(<Joint Type="Revolute" Limit="-1 0.5 0.25  2 0.75 0.5" ProjectionMode="1")"
                           R"( PROJECTIONMODE="1" ProjectionDistance="3" ProjectionAngle="0.5" Spring="10 1 0.5")"
                           R"( Motor="5 10 1" RevoluteFlags="2"/>)"),
                       6080);
    EXPECT_EQ(Floats(block, 6100, 4), V(-1, 0.5f, 0.25f));
    EXPECT_EQ(Floats(block, 6101, 4), V(2, 0.75f, 0.5f));
    EXPECT_EQ(F32(block, 6102), 3.0f);
    EXPECT_EQ(F32(block, 6103), 0.5f);
    EXPECT_EQ(U32(block, 6104), 1u);
    EXPECT_EQ(Floats(block, 6105, 4), V(10, 1, 0.5f));
    // Motor "5 10 1" fills 6106 (velocity 5), 6107 (force 10) and 6108 (free-spin flag 1), in that
    // order.
    EXPECT_EQ(F32(block, 6106), 5.0f);
    EXPECT_EQ(F32(block, 6107), 10.0f);
    EXPECT_EQ(U8(block, 6108), 1);
    // Flags of 2 lie within the low three bits and pass through unchanged.
    EXPECT_EQ(U32(block, 6109), 2u);
    EXPECT_EQ(m_lines, std::vector<std::string>{});
}

TEST_F(Joints, PulleyMotorsAndFlags)
{
    struct Case {
        const char* motor; // nullptr: absent
        uint32_t velocity;
        float force;
        uint8_t flag;
    } cases[] = {
        {"5 10 1", std::bit_cast<uint32_t>(5.0f), 10.0f, 1},
        {"5", std::bit_cast<uint32_t>(5.0f), 0.0f, 0},
        {nullptr, 0x7F800000u, 0.0f, 0},
        {"1 2 256", std::bit_cast<uint32_t>(1.0f), 2.0f, 0}, // only the low byte counts
        {"1 2 257", std::bit_cast<uint32_t>(1.0f), 2.0f, 1},
        {"x 2 1", 0x7F800000u, 0.0f, 0},                     // unreadable: every preset stays
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.motor ? c.motor : "absent");
        // PulleyFlags="6" is given in every case and is stored as 2, as checked below.
        std::string xml = R"(<Joint Type="Pulley" PulleyFlags="6")";
        if (c.motor) xml += std::string(" Motor=\"") + c.motor + "\"";
        GFFWriter::StructHandle block = Referenced(Run(HandleJoint, "jnt ", xml + "/>"), 6080);
        // The velocity is compared as bits because an absent or unreadable motor leaves the raw
        // preset pattern.
        EXPECT_EQ(Bits(block, 6119), c.velocity);
        EXPECT_EQ(F32(block, 6120), c.force);
        EXPECT_EQ(U8(block, 6121), c.flag);
        EXPECT_EQ(U32(block, 6122), 2u);
        // These are the pulley defaults: anchor at zero, distance 0, and stiffness and ratio 1.
        // They do not depend on Motor.
        EXPECT_EQ(Floats(block, 6114, 4), V(0, 0, 0));
        EXPECT_EQ(F32(block, 6116), 0.0f);
        EXPECT_EQ(F32(block, 6117), 1.0f);
        EXPECT_EQ(F32(block, 6118), 1.0f);
    }
    // Every pulley attribute is given, and each is read into its own label.
    GFFWriter::StructHandle block = Referenced(
        Run(HandleJoint, "jnt ", R"(<Joint Type="Pulley" Pulley1="1 2 3" Pulley2="4 5 6" Distance="7" Stiffness="0.5" Ratio="2"/>)"),
        6080);
    EXPECT_EQ(Floats(block, 6114, 4), V(1, 2, 3));
    EXPECT_EQ(Floats(block, 6115, 4), V(4, 5, 6));
    EXPECT_EQ(F32(block, 6116), 7.0f);
    EXPECT_EQ(F32(block, 6117), 0.5f);
    EXPECT_EQ(F32(block, 6118), 2.0f);
}

TEST_F(Joints, SphericalAndDistanceBlocks)
{
    // A bare spherical joint with flags of 0xFF.
    GFFWriter::StructHandle sph = Referenced(Run(HandleJoint, "jnt ", R"(<Joint Type="Spherical" SphereFlags="0xFF"/>)"), 6080);
    EXPECT_EQ(Floats(sph, 6090, 4), V(0, 0, 1));
    EXPECT_EQ(F32(sph, 6091), 1.0f);
    EXPECT_EQ(Floats(sph, 6092, 4), V(0, 0, 1));
    EXPECT_EQ(Floats(sph, 6093, 4), V(0, 0, 1));
    EXPECT_EQ(Floats(sph, 6094, 4), V(0, 0, 1));
    for (uint32_t label : {6095u, 6096u, 6097u}) EXPECT_EQ(Floats(sph, label, 4), V(0, 0, 0));
    EXPECT_EQ(U32(sph, 6098), 0u);
    // 0xFF comes back as 0x1F, so only the low five bits are kept.
    EXPECT_EQ(U32(sph, 6099), 0x1Fu);

    m_lines.clear();
    sph = Referenced(Run(HandleJoint, "jnt ",
                         R"(<Joint Type="Spherical" TwistLimit="1 2 3 4" PROJECTIONMODE="-1" SwingLimit="0.5 0 1")"
                         R"( JointSpring="1 2 3" SwingAxis="1 0 0"/>)"),
                     6080);
    // SwingAxis replaces the (0, 0, 1) default axis.
    EXPECT_EQ(Floats(sph, 6090, 4), V(1, 0, 0));
    EXPECT_EQ(Floats(sph, 6092, 4), V(1, 2, 3));
    EXPECT_EQ(Floats(sph, 6093, 4), V(4, 0, 1)); // the high limit ran out of input
    EXPECT_EQ(Floats(sph, 6094, 4), V(0.5f, 0, 1));
    EXPECT_EQ(Floats(sph, 6097, 4), V(1, 2, 3));
    // The unknown mode -1 leaves the mode at 0, as 2 does in the revolute block.
    EXPECT_EQ(U32(sph, 6098), 0u);
    EXPECT_EQ(m_lines, (std::vector<std::string>{kVector3Warning, "ProcessorMmh: WARNING: Unknown projection mode [-1]"}));

    GFFWriter::StructHandle dst = Referenced(Run(HandleJoint, "jnt ", R"(<Joint Type="Distance"/>)"), 6080);
    // A bare distance joint writes zero for both distances, the spring and the flags.
    EXPECT_EQ(F32(dst, 6110), 0.0f);
    EXPECT_EQ(F32(dst, 6111), 0.0f);
    EXPECT_EQ(Floats(dst, 6112, 4), V(0, 0, 0));
    EXPECT_EQ(U32(dst, 6113), 0u);
    dst = Referenced(Run(HandleJoint, "jnt ",
                         R"(<Joint Type="Distance" MinDistance="1" MaxDistance="2.5" Spring="3 4 5" DistanceFlags="0xFF"/>)"),
                     6080);
    EXPECT_EQ(F32(dst, 6110), 1.0f);
    EXPECT_EQ(F32(dst, 6111), 2.5f);
    EXPECT_EQ(Floats(dst, 6112, 4), V(3, 4, 5));
    // Unlike the revolute, spherical and pulley flags, DistanceFlags is not masked: 0xFF stays
    // 0xFF.
    EXPECT_EQ(U32(dst, 6113), 0xFFu); // written as read
}

TEST_F(Joints, SixDofBlockDefaults)
{
    GFFWriter::StructHandle b = Referenced(Run(HandleJoint, "jnt ", R"(<Joint Type="6DOF"/>)"), 6080);
    // The six motion fields, 6123 to 6128, all default to 2.
    for (uint32_t label = 6123; label <= 6128; ++label) EXPECT_EQ(U32(b, label), 2u) << label;
    for (uint32_t label : {6129u, 6130u, 6131u}) EXPECT_EQ(Floats(b, label, 4), V(0, 0, 0, 0)) << label;
    // The twist limits and the drive orientation default to (0, 0, 0, 1). The three limits just
    // above default to all zeros.
    EXPECT_EQ(Floats(b, 6132, 4), V(0, 0, 0, 1));
    EXPECT_EQ(Floats(b, 6133, 4), V(0, 0, 0, 1));
    EXPECT_EQ(Floats(b, 6134, 4), V(0, 0, 0, 1));
    // There are six drives of four labels each, starting at 6135, 6139, 6143, 6147, 6151 and 6155.
    // Each has type 0, two zero floats and a raw preset as its fourth field.
    for (uint32_t first = 6135; first <= 6155; first += 4) {
        EXPECT_EQ(U32(b, first), 0u) << first;
        EXPECT_EQ(F32(b, first + 1), 0.0f);
        EXPECT_EQ(F32(b, first + 2), 0.0f);
        EXPECT_EQ(Bits(b, first + 3), 0x7F800000u);
    }
    for (uint32_t label : {6159u, 6160u, 6161u}) EXPECT_EQ(Floats(b, label, 4), V(0, 0, 0));
    EXPECT_EQ(F32(b, 6162), 0.1f);
    EXPECT_EQ(Bits(b, 6163), 0x3DB2B8BAu);
    EXPECT_EQ(F32(b, 6164), 1.0f);
    EXPECT_EQ(U32(b, 6165), 0u);
    EXPECT_EQ(U32(b, 6166), 0u);
    // Two Vector4 warnings come even with no attributes given.
    EXPECT_EQ(m_lines, (std::vector<std::string>{kVector4Warning, kVector4Warning}));
}

TEST_F(Joints, SixDofBlockAsRead)
{
    GFFWriter::StructHandle b = Referenced(
        Run(HandleJoint, "jnt ",
            R"(<Joint Type="6DOF" XMotion="0" TwistMotion="1" LinearLimit="1 2 3 4" Swing1Limit="1 2 3")"
            R"( TwistLimit="-1 0 0 0  1 0.5 0 0" DriveOrientation="0 0 1 0" XDrive="1 2 3 4" SlerpDrive="2 5")"
            R"( DrivePos="1 2 3" DriveAngVel="0 0 1" ProjectionDistance="0.5" ProjectionAngle="1" GearRatio="3")"
            R"( ProjectionMode="1" PROJECTIONMODE="5" D6Flags="2"/>)"),
        6080);
    EXPECT_EQ(U32(b, 6123), 0u);
    EXPECT_EQ(U32(b, 6124), 2u);
    EXPECT_EQ(U32(b, 6128), 1u);
    EXPECT_EQ(Floats(b, 6129, 4), V(1, 2, 3, 4));
    // The short Swing1Limit has 1 in its fourth place, and it causes the one Vector4 warning at
    // the end of this test.
    EXPECT_EQ(Floats(b, 6130, 4), V(1, 2, 3, 1));
    EXPECT_EQ(Floats(b, 6131, 4), V(0, 0, 0, 0));
    // Eight TwistLimit numbers split four and four between the low and the high limit.
    EXPECT_EQ(Floats(b, 6132, 4), V(-1, 0, 0, 0));
    EXPECT_EQ(Floats(b, 6133, 4), V(1, 0.5f, 0, 0));
    EXPECT_EQ(Floats(b, 6134, 4), V(0, 0, 1, 0));
    EXPECT_EQ(U32(b, 6135), 1u);
    // XDrive "1 2 3 4" fills the first drive's four labels: type 1, then 2, 3 and 4.
    EXPECT_EQ(Floats(b, 6136, 1)[0], 2.0f);
    EXPECT_EQ(F32(b, 6137), 3.0f);
    EXPECT_EQ(F32(b, 6138), 4.0f);
    EXPECT_EQ(U32(b, 6155), 2u); // a short drive keeps the rest of its preset
    EXPECT_EQ(F32(b, 6156), 5.0f);
    EXPECT_EQ(F32(b, 6157), 0.0f);
    EXPECT_EQ(Bits(b, 6158), 0x7F800000u);
    EXPECT_EQ(Floats(b, 6159, 4), V(1, 2, 3));
    EXPECT_EQ(Floats(b, 6161, 4), V(0, 0, 1));
    EXPECT_EQ(F32(b, 6162), 0.5f);
    EXPECT_EQ(F32(b, 6163), 1.0f);
    EXPECT_EQ(F32(b, 6164), 3.0f);
    EXPECT_EQ(U32(b, 6165), 1u); // "ProjectionMode" here; "PROJECTIONMODE" belongs to the other blocks
    // D6Flags "2" is kept as 2.
    EXPECT_EQ(U32(b, 6166), 2u);
    EXPECT_EQ(m_lines, std::vector<std::string>{kVector4Warning});

    struct Flags {
        const char* value;
        uint32_t expected;
    } flags[] = {{"1", 1}, {"2", 2}, {"3", 0}, {"0", 0}, {"0x2", 2}};
    for (const Flags& f : flags) {
        GFFWriter::StructHandle d =
            Referenced(Run(HandleJoint, "jnt ", std::string(R"(<Joint Type="6DOF" D6Flags=")") + f.value + "\"/>"), 6080);
        EXPECT_EQ(U32(d, 6166), f.expected) << f.value;
    }
    m_lines.clear();
    // ProjectionMode 3 is unknown for 6DOF. A full eight-number TwistLimit adds no Vector4
    // warning, so this is the only message.
    Run(HandleJoint, "jnt ", R"(<Joint Type="6DOF" ProjectionMode="3" TwistLimit="0 0 0 1 0 0 0 1"/>)");
    EXPECT_EQ(m_lines, std::vector<std::string>{"ProcessorMmh: WARNING: Unknown projection mode [3]"});
}
