// Every label of every handler, from tables: each attribute gets a value no other field of the
// document has, every value field of the struct (or of the kind block it references) must be in
// the table, and each is read back from the writer by its declared type. Flags can only be 0 or
// 1, so each document is converted five times with flag k set in round r when bit r of k is set:
// no two flags of a handler (31 at most) hold the same value in every round.
#include "processors/mmh/MmhInternal.h"
#include "MmhPhysicsTestSupport.h"

#include <cstdio>
#include <map>
#include <string>
#include <vector>

using namespace MmhPhysicsTest;

namespace {

// A handler writes a field only with a value of the field's own type: anything else does not
// compile (the writer would have warned at run time, and written the wrong bytes).
template <typename Field, typename Value>
constexpr bool kWritable = requires(GFFWriter::StructHandle& s, Field f, Value v) { Set(s, f, v); };
// Set accepts a float field only with a float, so double and uint32_t values must fail the
// requires-expression. If Set ever accepted a converted value, these negative assertions would
// stop the build.
static_assert(kWritable<decltype(Fields::Light::Radius), float>);
static_assert(!kWritable<decltype(Fields::Light::Radius), double>);
static_assert(!kWritable<decltype(Fields::Light::Radius), uint32_t>);
// A flag field takes uint8_t, not int, so the handlers must narrow their parsed flags themselves
// before calling Set.
static_assert(kWritable<decltype(Fields::Light::IsStatic), uint8_t>);
static_assert(!kWritable<decltype(Fields::Light::IsStatic), int>);
// A three-component field rejects a Vector4f, even though the writer prints both kinds as four
// floats.
static_assert(kWritable<decltype(Fields::Joint::LocalAxis1), Vector3f>);
static_assert(!kWritable<decltype(Fields::Joint::LocalAxis1), Vector4f>);
// A text field rejects a number, so a handler cannot store a parsed float under a string label.
static_assert(!kWritable<decltype(Fields::Name), float>);

// How a generated attribute is spelled and which labels its numbers land in (consecutive from
// `label`): a vector's fourth word is 0 where the handler reads three numbers.
enum class G {
    Text,     // the attribute's name and the round: "Name3"
    Float,    // one number
    UInt,     // one whole number
    Flag,     // "0" or "1"
    TrueFlag, // "true" or "false"
    Vec3,     // "a b c" -> a b c 0
    Vec4,     // "a b c d" -> a b c d
    Rgb1,     // "a b c" -> a b c 1 (a light's colour)
    Pair,     // "a b" -> label a, label+1 b
    Vec3Pair, // "a b c d e f" -> label a b c 0, label+1 d e f 0
    Vec4Pair, // eight numbers -> label a b c d, label+1 e f g h
    Drive,    // "t a b c" -> label t, label+1 a, label+2 b, label+3 c
    Motor,    // "a b flag" -> label a, label+1 b, label+2 flag
};

// One generated attribute: its XML name, how Generate spells it, and the first label its numbers
// go to; kinds that span several labels use label, label+1 and so on in order.
struct Attr {
    const char* name;
    G kind;
    uint32_t label;
};

// A hand-written expectation for a label filled from `fixed` or `body`. Check copies these over
// the generated values, so an Expect wins over a generated row for the same label.
struct Expect {
    uint32_t label;
    const char* value; // as Read() prints it; "unset" for a field the handler leaves alone
};

// One handler run. It is built as <element generated fixed>body</element>, converted into a fresh
// struct of type `code`, and then every value field of the checked struct is compared with the
// merged table, five times.
struct Case {
    const char* element;
    Handler handler;
    const char* code;            // the struct the handler fills
    bool phy;                    // the .phy schema (else the .mmh one)
    uint32_t via;                // 0: check the handler's struct; else the struct this label references
    std::vector<Attr> attrs;     // generated values
    const char* fixed;           // attributes with hand-written values
    const char* body;            // the element's text or children
    std::vector<Expect> expects; // the labels of `fixed` and `body`
    // When this is not None, Check pushes it and then Data onto the kind stack before the handler
    // runs. The Data cases use SpawnVolume here.
    ElementKind parentKind = ElementKind::None;
};

// Packs four characters into one number with the first character in the lowest byte: "att " gives
// 0x61 | 0x74<<8 | 0x74<<16 | 0x20<<24 = 0x20747461. The string must have at least four
// characters, which is why codes like "jnt " and "att " are padded with a space.
uint32_t Code(const char* c)
{
    return uint32_t(uint8_t(c[0])) | uint32_t(uint8_t(c[1])) << 8 | uint32_t(uint8_t(c[2])) << 16 | uint32_t(uint8_t(c[3])) << 24;
}

// "%g" prints at most six significant digits and drops trailing zeros, so 10.5f prints "10.5" and
// 1.0f prints "1". Read prints floats through this same function, so expected and actual values
// compare as plain strings.
std::string Number(float v)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(v));
    return text;
}

// The attributes of round r and the value each label must read.
struct Generated {
    std::string xml;
    std::map<uint32_t, std::string> values;
};

// Builds round r's attributes in the order given. Each float is next + 1000*r + 0.5, so no two
// numbers of one document match, and no number matches across rounds. Flags take successive codes
// from a counter shared by Flag, TrueFlag and Motor. A flag reads bit r of its code: the third
// flag (code 3) is 1 in rounds 0 and 1 and 0 in rounds 2 to 4.
Generated Generate(const std::vector<Attr>& attrs, int r)
{
    Generated g;
    uint32_t next = 10;   // every number of a document differs from every other one
    // Counting starts at 1 so that every flag is 1 in at least one round; a code of 0, or 32,
    // would be 0 in all five rounds.
    uint32_t flag = 1;    // the flags' codes
    // Round 0 draws 10.5, 11.5, …; round 2 draws 2010.5, 2011.5, …. Each call moves `next` on, so
    // the order of the attributes fixes their values.
    auto number = [&] { return static_cast<float>(next++ + 1000 * r) + 0.5f; };
    // Reads bit r of the current code, then advances the code for the next flag.
    auto bit = [&] { return ((flag++ >> r) & 1) != 0; };
    for (const Attr& a : attrs) {
        std::vector<std::string> words; // the attribute's text, word by word
        // A later put to the same label replaces the earlier one, so two attributes of one case
        // must not share labels.
        auto put = [&](uint32_t label, std::string value) { g.values[label] = std::move(value); };
        // Draws n numbers as separate words of the attribute. It records them at one label, joined
        // by spaces plus `tail`: the fourth component that Read prints for a vector field the
        // handler fills with three numbers.
        auto floats = [&](int n, uint32_t label, const char* tail) {
            std::string joined;
            for (int i = 0; i < n; ++i) {
                words.push_back(Number(number()));
                joined += (i ? " " : "") + words.back();
            }
            put(label, joined + tail);
        };
        switch (a.kind) {
        // The text carries the attribute's name and the round, so two text attributes never read
        // alike: "Name0" against "MaterialObject0".
        case G::Text: words.push_back(a.name + std::to_string(r)); put(a.label, words.back()); break;
        case G::Float: floats(1, a.label, ""); break;
        // Shares `next` with the floats but has no ".5", so a whole number's text never equals a
        // float's.
        case G::UInt: words.push_back(std::to_string(next++ + 1000 * r)); put(a.label, words.back()); break;
        case G::Flag: words.push_back(bit() ? "1" : "0"); put(a.label, words.back()); break;
        // The XML spells the flag "true" or "false", but the field is read back as the number 1 or
        // 0.
        case G::TrueFlag: {
            const bool on = bit();
            words.push_back(on ? "true" : "false");
            put(a.label, on ? "1" : "0");
            break;
        }
        case G::Vec3: floats(3, a.label, " 0"); break;
        case G::Vec4: floats(4, a.label, ""); break;
        case G::Rgb1: floats(3, a.label, " 1"); break;
        // Two single numbers at consecutive labels: SpawnSpread at 6023 in round 0 puts its first
        // number at 6023 and the second at 6024, each with no tail.
        case G::Pair: floats(1, a.label, ""); floats(1, a.label + 1, ""); break;
        case G::Vec3Pair: floats(3, a.label, " 0"); floats(3, a.label + 1, " 0"); break;
        case G::Vec4Pair: floats(4, a.label, ""); floats(4, a.label + 1, ""); break;
        // XDrive at 6135 writes a whole number at 6135 and floats at 6136 to 6138; this is why
        // YDrive starts at 6139.
        case G::Drive:
            words.push_back(std::to_string(next++ + 1000 * r));
            put(a.label, words.back());
            for (uint32_t i = 1; i <= 3; ++i) floats(1, a.label + i, "");
            break;
        // The motor's flag comes from the same counter as the other flags, so it too differs from
        // every other flag of the handler in some round.
        case G::Motor:
            floats(1, a.label, "");
            floats(1, a.label + 1, "");
            words.push_back(bit() ? "1" : "0");
            put(a.label + 2, words.back());
            break;
        }
        std::string text;
        // Joins the words with single spaces and quotes the attribute in single quotes. None of
        // the generated words contain a quote.
        for (const std::string& w : words) text += (text.empty() ? "" : " ") + w;
        g.xml += std::string(" ") + a.name + "='" + text + "'";
    }
    return g;
}

class HandlerTables : public HandlerTest {
protected:
    // Turns the four-character code into the context's type index and creates a new struct. Each
    // round therefore starts from the writer's fill, and values from an earlier round cannot pass
    // as this round's.
    GFFWriter::StructHandle NewStruct(const char* code)
    {
        return m_writer->GetStruct(m_writer->CreateStruct(m_ctx->TypeIndex(Code(code))));
    }

    // A field as its declared type prints it; "unset" when every byte is still the writer's fill.
    std::string Read(const GFFWriter::StructHandle& s, const GFF::FieldDefinition& f)
    {
        // The field's raw bytes: the struct's offset in the writer's data block plus the field's
        // offset within the struct.
        const uint8_t* at = m_writer->GetDataBlock().Data() + s.GetOffset() + f.offset;
        const GFF::FieldTypeInfo& info = GFF::GetFieldTypeInfo(GFF::TypeId(f.type));
        bool fill = true;
        // The field is "unset" only when all `info.size` bytes still hold 0xFF. A value whose
        // bytes are all 0xFF would also read as unset.
        for (uint32_t i = 0; i < info.size; ++i) fill = fill && at[i] == 0xFF;
        if (fill) return "unset";
        switch (GFF::TypeId(f.type)) {
        // The byte is promoted to int by std::to_string, so it prints as a number such as "1", not
        // as a character.
        case GFF::FieldType::UINT8: return std::to_string(at[0]);
        case GFF::FieldType::UINT32: return std::to_string(Get<uint32_t>(s, f.label));
        case GFF::FieldType::INT32: return std::to_string(Get<int32_t>(s, f.label));
        case GFF::FieldType::FLOAT32: return Number(Get<float>(s, f.label));
        case GFF::FieldType::String: return Str(s, f.label);
        case GFF::FieldType::Vector3f:
        case GFF::FieldType::Vector4f:
        case GFF::FieldType::Quaternionf:
        // All four-float types print four numbers. This is why the generators and the hand-written
        // rows give three-number vectors a trailing " 0" or " 1".
        case GFF::FieldType::Color4f: {
            const std::vector<float> v = Floats(s, f.label, 4);
            return Number(v[0]) + " " + Number(v[1]) + " " + Number(v[2]) + " " + Number(v[3]);
        }
        // An unhandled type prints "type N", which matches no expected value, so the comparison
        // fails and shows the type.
        default: return "type " + std::to_string(f.type);
        }
    }

    // Runs the case for five rounds. Each round selects the schema, generates attributes, overlays
    // the hand-written rows, builds the element, clears the kind stack and converts into a new
    // struct. It then compares every value field with the table and finally checks that no row
    // went unused.
    void Check(const Case& c)
    {
        for (int r = 0; r < 5; ++r) {
            SCOPED_TRACE(std::string(c.element) + " round " + std::to_string(r));
            // The schema is chosen again in every round: .phy for collision objects, shapes and
            // joints, and the .mmh one for the rest.
            Use(c.phy ? Schema::Phy : Schema::Cloth);
            Generated g = Generate(c.attrs, r);
            for (const Expect& e : c.expects) g.values[e.label] = e.value;
            // NodeAmbientLight in round 0 gives "<NodeAmbientLight Name='Name0' Color='10.5 11.5
            // 12.5' ></NodeAmbientLight>", with 6000 expected as "Name0" and 6010 as "10.5 11.5
            // 12.5 1". The space before `fixed` stays there even when `fixed` is empty.
            const std::string xml = std::string("<") + c.element + g.xml + " " + c.fixed + ">" + c.body + "</" + c.element + ">";
            // Without this clear, a stack left by an earlier Data case would still be on the stack
            // while this handler runs.
            m_ctx->kindStack.Clear();
            if (c.parentKind != ElementKind::None) {
                m_ctx->kindStack.Add(c.parentKind);
                m_ctx->kindStack.Add(ElementKind::Data);
            }
            GFFWriter::StructHandle s = NewStruct(c.code);
            c.handler(*m_ctx, Element(xml), &s);
            // For the Shape cases with 6998 and the Joint cases with 6080, the referenced struct
            // replaces the handler's own, and only its fields are checked against the table.
            if (c.via) s = Referenced(s, c.via);
            // Every value field of the struct is in the table, and reads what the table says.
            size_t checked = 0;
            for (const GFF::FieldDefinition& f : m_writer->GetStructDefinition(s.GetStructType()).fields) {
                // Only value fields have rows. Lists, references and nested structs are skipped,
                // which is why a referenced block needs a case of its own with `via` set.
                if (f.type & (GFF::kFlagList | GFF::kFlagReference | GFF::kFlagStruct)) continue;
                const auto want = g.values.find(f.label);
                // A field with no row counts as a failure, but the loop goes on so that one round
                // reports every missing label.
                if (want == g.values.end()) {
                    ADD_FAILURE() << "label " << f.label << " has no row";
                    continue;
                }
                EXPECT_EQ(Read(s, f), want->second) << "label " << f.label << "\n" << xml;
                ++checked;
            }
            // `checked` rises once for each field found in the table. If it falls short of the
            // table's size, some row names a label this struct does not have, such as a label
            // belonging to another handler.
            EXPECT_EQ(checked, g.values.size()) << "rows for labels the struct does not have";
        }
    }
};

// The same text Read returns for an untouched field.
const char* const kUnset = "unset";

// The cases are converted in order. Labels repeat across handlers (6000 for names, 6063 to 6070
// for masks), but each case is checked only against its own struct. Cases with `via` check the
// referenced block and not the handler's struct. Hand-written rows also pin behaviour the
// generator cannot reach: NodeLightHierarchy must read 1 at 6009 despite IsStatic='0', and short
// vectors must fill in 0 or 1.
const Case kCases[] = {
    // Scene nodes.
    {"ModelHierarchy", HandleModelHierarchy, "mdlh", false, 0,
     {{"Name", G::Text, 6000}, {"ModelDataName", G::Text, 6005}, {"FXActorName", G::Text, 6248}}, "", "", {}},
    {"MeshHierarchy", HandleMeshHierarchy, "mshh", false, 0,
     {{"Name", G::Text, 6000}, {"MeshGroupName", G::Text, 6006}, {"ID", G::Text, 6004},
      {"MaterialObject", G::Text, 6001}, {"MaterialLibrary", G::Text, 6002}, {"ShadowCasting", G::Flag, 6176},
      {"CutAway", G::Flag, 6193}, {"PunchThrough", G::Flag, 6194}},
     "", "", {}},
    {"NodePointLight", HandlePointLight, "nplt", false, 0,
     {{"Name", G::Text, 6000}, {"Color", G::Rgb1, 6007}, {"Radius", G::Float, 6008},
      {"IntensityVariation", G::Float, 6249}, {"IntensityPeriod", G::Float, 6250},
      {"IntensityPeriodDelta", G::Float, 6251}, {"IsStatic", G::Flag, 6009}},
     "", "", {}},
    {"NodeLightHierarchy", HandleLightHierarchy, "nplt", false, 0,
     {{"Name", G::Text, 6000}, {"Color", G::Rgb1, 6007}, {"Radius", G::Float, 6008},
      {"IntensityVariation", G::Float, 6249}, {"IntensityPeriod", G::Float, 6250},
      {"IntensityPeriodDelta", G::Float, 6251}},
     "IsStatic='0'", "", {{6009, "1"}}},
    {"NodeAmbientLight", HandleAmbientLight, "nalt", false, 0, {{"Name", G::Text, 6000}, {"Color", G::Rgb1, 6010}}, "",
     "", {}},
    {"NodeLightProbe", HandleLightProbe, "nlpr", false, 0, {{"Name", G::Text, 6000}}, "",
     "<IrradianceMap/><ReflectionMap ResName='probe map'/>",
     {{6003, "probe map"}, {6190, kUnset}, {6191, kUnset}, {6192, kUnset}}},
    {"NodeTerrain", HandleTerrainOrGUI, "ntrn", false, 0,
     {{"Name", G::Text, 6000}, {"ID", G::Text, 6004}, {"MaterialObject", G::Text, 6001},
      {"MaterialLibrary", G::Text, 6002}},
     "", "", {}},
    {"NodeGUI", HandleTerrainOrGUI, "ngui", false, 0,
     {{"Name", G::Text, 6000}, {"ID", G::Text, 6004}, {"MaterialObject", G::Text, 6001},
      {"MaterialLibrary", G::Text, 6002}},
     "", "", {}},
    {"NodeCrustHierarchy", HandleCrust, "crst", false, 0, {{"Name", G::Text, 6000}}, "HookID='0x1A5'", "", {{6235, "165"}}},
    {"NodeUsePoint", HandleUsePoint, "usrp", false, 0, {{"Name", G::Text, 6000}}, "", "", {}},
    {"NodeSnaptoPoint", HandleUsePoint, "snap", false, 0, {{"Name", G::Text, 6000}}, "", "", {}},
    // Placement, bounding boxes, attributes.
    {"Translation", HandleTranslation, "trsl", false, 0, {}, "", "1.5 2.5 3.5 4.5", {{6047, "1.5 2.5 3.5 4.5"}}},
    {"Translation", HandleTranslation, "trsl", false, 0, {}, "", "1.5 2.5 3.5", {{6047, "1.5 2.5 3.5 1"}}},
    {"Rotation", HandleRotation, "rota", false, 0, {}, "", "0.5 -0.5 0.25 0.75", {{6048, "0.5 -0.5 0.25 0.75"}}},
    {"Rotation", HandleRotation, "rota", false, 0, {}, "", "0.5", {{6048, "0.5 0 0 1"}}},
    {"BoundingBox", HandleBoundingBox, "bbox", false, 0, {}, "", "1 2 3 4 5 6 7 8",
     {{6054, "1 2 3 4"}, {6055, "5 6 7 8"}}},
    {"BoundingBox", HandleBoundingBox, "bbox", false, 0, {}, "", "1 2 3 4 5 6 7", {{6054, "1 2 3 4"}, {6055, "5 6 7 1"}}},
    {"BoundingBox", HandleBoundingBox, "bbox", false, 0, {}, "", "1.5 2.5 3.5", {{6054, "1.5 2.5 3.5 1"}, {6055, "0 0 0 1"}}},
    {"BoundingBox", HandleBoundingBox, "bbox", false, 0, {}, "", "", {{6054, "0 0 0 1"}, {6055, "0 0 0 1"}}},
    {"Attribute", HandleAttribute, "attr", false, 0,
     {{"AttributeName", G::Text, 6049}, {"SourceName", G::Text, 6050}}, "", "", {}},
    // Emitters and what they hold.
    {"NodeEmitter", HandleEmitter, "nemt", false, 0,
     {{"Name", G::Text, 6000}, {"MaterialObject", G::Text, 6001}, {"MaterialLibrary", G::Text, 6002},
      {"Birthrate", G::Float, 6011}, {"BirthrateRange", G::Float, 6012}, {"Life", G::Float, 6013},
      {"LifeRange", G::Float, 6014}, {"ScaleRange", G::Float, 6015}, {"InitialSpeed", G::Float, 6016},
      {"InitialSpeedRange", G::Float, 6017}, {"Acceleration", G::Float, 6018},
      {"GravityMultiplier", G::Float, 6031}, {"InitialRotationSpeed", G::Float, 6019},
      {"InitialRotationSpeedRange", G::Float, 6020}, {"RotationalAcceleration", G::Float, 6021},
      {"MovementSpreadUpdateDelay", G::Float, 6022}, {"SpawnSpread", G::Pair, 6023},
      {"MovementSpread", G::Pair, 6025}, {"TargetName", G::Text, 6184}, {"TargetAttraction", G::Float, 6185},
      {"TargetRadius", G::Float, 6186}, {"BirthrateInParticlesPerMeter", G::Flag, 6028},
      {"RandomInitialRotation", G::Flag, 6029}, {"ParticlesAffectedByWind", G::Flag, 6030},
      {"ParticlesFollowPath", G::Flag, 6032}, {"LinkParticlesTogether", G::Flag, 6033},
      {"UpdateOnlyWhenVisible", G::Flag, 6034}, {"EnableParticleCollisions", G::Flag, 6035},
      {"InheritVelocityInsteadOfPosition", G::Flag, 6036}, {"SpawnDirectionTracksTarget", G::Flag, 6187},
      {"KillParticleWhenTargetHit", G::Flag, 6188}, {"PhysicsEmitter", G::Flag, 6239},
      {"PhysicsObjectSpawn", G::Flag, 6243}},
     "OrientationBehaviour='AlignedToWorldZ' ParticleInheritance='InheritFromObjectBase' EmitterType='Explosion'", "",
     {{6037, "4"}, {6038, "3"}, {6234, "1"}}},
    {"AgeMap", HandleAgeMap, "amap", false, 0, {{"Count", G::UInt, 6039}}, "", "", {}},
    {"AgeMapElement", HandleAgeMapElement, "amel", false, 0,
     {{"PercentLifeElapsed", G::Float, 6040}, {"XScale", G::Float, 6041}, {"YScale", G::Float, 6042}},
     "Color='0.25 0.5 0.75' Alpha='0.125'", "", {{6043, "0.25 0.5 0.75 0.125"}}},
    {"SpawnVolume", HandleSpawnVolume, "spnv", false, 0,
     {{"SpawnWithinVolume", G::Flag, 6045}, {"InvertSpawnVolumeNormals", G::Flag, 6046}}, "", "", {}},
    {"EmitterAttachment", HandleEmitterAttachment, "emat", false, 0, {{"Name", G::Text, 6247}}, "Type='Node'", "",
     {{6246, "2"}}},
    // Spawn-volume streams: a vertex stream (looping, then instanced: never both the same), and an
    // index stream; each leaves the other kind's fields alone.
    {"Data", HandleData, "data", false, 0, {},
     "Semantic='NORMAL' Type='FLOAT3' ElementCount='2' Looping='1' Frequency='7'", "1 2 3 4 5 6",
     {{6167, "3"}, {6168, "0"}, {6169, "2"}, {6171, "1"}, {6172, "0"}, {6173, "2"}, {6174, kUnset}, {6175, "7"}},
     ElementKind::SpawnVolume},
    {"Data", HandleData, "data", false, 0, {},
     "Semantic='TEXCOORD' Type='FLOAT3' ElementCount='1' Instance='1' Frequency='9'", "1 2 3",
     {{6167, "5"}, {6168, "0"}, {6169, "2"}, {6171, "0"}, {6172, "1"}, {6173, "1"}, {6174, kUnset}, {6175, "9"}},
     ElementKind::SpawnVolume},
    {"Data", HandleData, "data", false, 0, {}, "Semantic='Indices' IndexType='Index16' IndexCount='6'", "0 1 2 2 1 3",
     {{6167, kUnset}, {6168, "1"}, {6169, "0"}, {6171, kUnset}, {6172, kUnset}, {6173, "6"}, {6174, "0"}, {6175, kUnset}},
     ElementKind::SpawnVolume},
    // Cloth.
    {"NodeCloth", HandleNodeCloth, "nclt", false, 0,
     {{"Thickness", G::Float, 6195}, {"Density", G::Float, 6196}, {"BendingStiffness", G::Float, 6197},
      {"StretchingStiffness", G::Float, 6198}, {"DampingCoefficient", G::Float, 6199}, {"Friction", G::Float, 6200},
      {"Pressure", G::Float, 6201}, {"TearFactor", G::Float, 6202},
      {"CollisionResponseCoefficient", G::Float, 6203}, {"AttachmentResponseCoefficient", G::Float, 6204},
      {"AttachmentTearFactor", G::Float, 6205}, {"WakeUpCounter", G::Float, 6208},
      {"SleepLinearVelocity", G::Float, 6209}, {"SolverIterations", G::UInt, 6206},
      {"ExternalAcceleration", G::Vec3, 6207}, {"Name", G::Text, 6000}, {"ID", G::Text, 6004},
      {"MaterialObject", G::Text, 6001}, {"MaterialLibrary", G::Text, 6002}, {"ShadowCasting", G::Flag, 6176},
      {"CF_PRESSURE", G::Flag, 6211}, {"CF_STATIC", G::Flag, 6212}, {"CF_DISABLE_COLLISION", G::Flag, 6213},
      {"CF_SELFCOLLISION", G::Flag, 6214}, {"CF_VISUALIZATION", G::Flag, 6215}, {"CF_GRAVITY", G::Flag, 6216},
      {"CF_BENDING", G::Flag, 6217}, {"CF_BENDING_ORTHO", G::Flag, 6218}, {"CF_DAMPING", G::Flag, 6219},
      {"CF_COLLISION_TWOWAY", G::Flag, 6220}, {"CF_TRIANGLE_COLLISION", G::Flag, 6221},
      {"CF_TEARABLE", G::Flag, 6222}, {"CF_HARDWARE", G::Flag, 6223}, {"CF_COMDAMPING", G::Flag, 6224},
      {"QEL_COLLISIONMASK_ALL", G::Flag, 6063}, {"QEL_COLLISIONMASK_NONE", G::Flag, 6064},
      {"QEL_COLLISIONMASK_ITEMS", G::Flag, 6065}, {"QEL_COLLISIONMASK_CREATURES", G::Flag, 6066},
      {"QEL_COLLISIONMASK_PLACEABLES", G::Flag, 6067}, {"QEL_COLLISIONMASK_TRIGGERS", G::Flag, 6068},
      {"QEL_COLLISIONMASK_STATICGEOMETRY", G::Flag, 6069}, {"QEL_COLLISIONMASK_EFFECTS", G::Flag, 6178},
      {"QEL_COLLISIONMASK_WAYPOINTS", G::Flag, 6179}, {"QEL_COLLISIONMASK_NONWALKABLE", G::Flag, 6070}},
     "", "", {}},
    {"ClothAttachment", HandleClothAttachment, "att ", false, 0,
     {{"TwoWayAttachment", G::Flag, 6227}, {"TearableAttachment", G::Flag, 6228}, {"ShapeName", G::Text, 6229},
      {"VertexID", G::UInt, 6230}, {"LocalPos", G::Vec3, 6231}},
     "Type='Vertex'", "", {{6225, "3"}}},
    // Collision objects and shapes.
    {"CollisionObject", HandleCollisionObject, "cobj", true, 0, {{"Density", G::Float, 6056}},
     "Kinematic='true' CollisionGroup='Cloth'", "", {{6057, "1"}, {6245, "2"}}},
    {"Shape", HandleShape, "shap", true, 0,
     {{"Name", G::Text, 6241}, {"PMatName", G::Text, 6059}, {"Rotation", G::Vec4, 6060},
      {"Position", G::Vec4, 6061}, {"GROUP_MASK_ALL", G::TrueFlag, 6063}, {"GROUP_MASK_NONE", G::TrueFlag, 6064},
      {"GROUP_MASK_ITEMS", G::TrueFlag, 6065}, {"GROUP_MASK_CREATURES", G::TrueFlag, 6066},
      {"GROUP_MASK_PLACEABLES", G::TrueFlag, 6067}, {"GROUP_MASK_TRIGGERS", G::TrueFlag, 6068},
      {"GROUP_MASK_STATICGEOMETRY", G::TrueFlag, 6069}, {"GROUP_MASK_EFFECTS", G::TrueFlag, 6178},
      {"GROUP_MASK_WAYPOINTS", G::TrueFlag, 6179}, {"GROUP_MASK_NONWALKABLE", G::TrueFlag, 6070},
      {"AllowEmitterSpawn", G::Flag, 6244}, {"Fadeable", G::TrueFlag, 6252}},
     "Type='Box' DimX='2' DimY='3' DimZ='5' CollisionGroup='Particles'", "",
     {{6058, "2"}, {6245, "1"}, {6240, "30"}}},
    {"Shape", HandleShape, "shap", true, 6998, {}, "Type='Box' DimX='2' DimY='3' DimZ='5'", "", {{6071, "2 3 5 0"}}},
    {"Shape", HandleShape, "shap", true, 6998, {}, "Type='Capsule' Radius='0.5' Height='4'", "",
     {{6072, "0.5"}, {6073, "4"}}},
    {"Shape", HandleShape, "shap", true, 6998, {}, "Type='Sphere' Radius='0.75'", "", {{6072, "0.75"}}},
    {"Shape", HandleShape, "shap", true, 6998, {{"HeightAxis", G::UInt, 6075}, {"HeightExtent", G::Float, 6076}},
     "Type='Mesh' MeshFlags='SSC'", "", {{6074, "1"}}},
    // Joints, and the kind block of each kind that has one.
    {"Joint", HandleJoint, "jnt ", true, 0,
     {{"Target", G::Text, 6078}, {"LocalNormal1", G::Vec3, 6081}, {"LocalNormal2", G::Vec3, 6082},
      {"LocalAnchor1", G::Vec3, 6083}, {"LocalAnchor2", G::Vec3, 6084}, {"LocalAxis1", G::Vec3, 6085},
      {"LocalAxis2", G::Vec3, 6086}, {"MaxForce", G::Float, 6087}, {"MaxTorque", G::Float, 6088},
      {"CollisionEnabled", G::Flag, 6089}},
     "Type='Revolute'", "", {{6079, "8"}}},
    {"Joint", HandleJoint, "jnt ", true, 6080,
     {{"Limit", G::Vec3Pair, 6100}, {"ProjectionDistance", G::Float, 6102}, {"ProjectionAngle", G::Float, 6103},
      {"Spring", G::Vec3, 6105}, {"Motor", G::Motor, 6106}},
     "Type='Revolute' PROJECTIONMODE='1' RevoluteFlags='5'", "", {{6104, "1"}, {6109, "5"}}},
    {"Joint", HandleJoint, "jnt ", true, 6080,
     {{"SwingAxis", G::Vec3, 6090}, {"ProjectionDistance", G::Float, 6091}, {"TwistLimit", G::Vec3Pair, 6092},
      {"SwingLimit", G::Vec3, 6094}, {"TwistSpring", G::Vec3, 6095}, {"SwingSpring", G::Vec3, 6096},
      {"JointSpring", G::Vec3, 6097}},
     "Type='Spherical' PROJECTIONMODE='1' SphereFlags='0x15'", "", {{6098, "1"}, {6099, "21"}}},
    {"Joint", HandleJoint, "jnt ", true, 6080,
     {{"Pulley1", G::Vec3, 6114}, {"Pulley2", G::Vec3, 6115}, {"Distance", G::Float, 6116},
      {"Stiffness", G::Float, 6117}, {"Ratio", G::Float, 6118}, {"Motor", G::Motor, 6119}},
     "Type='Pulley' PulleyFlags='2'", "", {{6122, "2"}}},
    {"Joint", HandleJoint, "jnt ", true, 6080,
     {{"MinDistance", G::Float, 6110}, {"MaxDistance", G::Float, 6111}, {"Spring", G::Vec3, 6112},
      {"DistanceFlags", G::UInt, 6113}},
     "Type='Distance'", "", {}},
    {"Joint", HandleJoint, "jnt ", true, 6080,
     {{"XMotion", G::UInt, 6123}, {"YMotion", G::UInt, 6124}, {"ZMotion", G::UInt, 6125},
      {"Swing1Motion", G::UInt, 6126}, {"Swing2Motion", G::UInt, 6127}, {"TwistMotion", G::UInt, 6128},
      {"LinearLimit", G::Vec4, 6129}, {"Swing1Limit", G::Vec4, 6130}, {"Swing2Limit", G::Vec4, 6131},
      {"TwistLimit", G::Vec4Pair, 6132}, {"DriveOrientation", G::Vec4, 6134}, {"XDrive", G::Drive, 6135},
      {"YDrive", G::Drive, 6139}, {"ZDrive", G::Drive, 6143}, {"SwingDrive", G::Drive, 6147},
      {"TwistDrive", G::Drive, 6151}, {"SlerpDrive", G::Drive, 6155}, {"DrivePos", G::Vec3, 6159},
      {"DriveLinVel", G::Vec3, 6160}, {"DriveAngVel", G::Vec3, 6161}, {"ProjectionDistance", G::Float, 6162},
      {"ProjectionAngle", G::Float, 6163}, {"GearRatio", G::Float, 6164}},
     "Type='6DOF' ProjectionMode='1' D6Flags='2'", "", {{6165, "1"}, {6166, "2"}}},
};

} // namespace

// Each Check call carries its element and round in SCOPED_TRACE, so a failure names the case even
// though all cases run in this one test.
TEST_F(HandlerTables, EveryLabelOfEveryHandler)
{
    for (const Case& c : kCases) Check(c);
}

// "TagName" of an export, all 26 object node variables, each with another controller type.
TEST_F(HandlerTables, ExportsOfEveryObjectNodeVariableAndControllerType)
{
    // A tag, the code expected at 6238, a controller type name, and the code expected at 6053.
    struct Row {
        const char* tag;
        const char* code;
        const char* controller;
        const char* controllerCode;
    };
    // Tag codes run from 0 to 25 in row order. The eleven controller names cycle, so each appears
    // more than once: Int32 gives 5 in rows 0, 11 and 22.
    const Row rows[] = {
        {"Rotation", "0", "Int32", "5"},
        {"Translation", "1", "Gob_Vector3", "6"},
        {"MinBBox", "2", "Gob_Vector4", "7"},
        {"MaxBBox", "3", "Gob_Quaternion", "8"},
        {"GOBRotation", "4", "Color4", "9"},
        {"GOBTranslation", "5", "UInt32", "10"},
        {"Life", "6", "Vector3", "0"},
        {"LifeRange", "7", "Vector4", "1"},
        {"Birthrate", "8", "Quaternion", "2"},
        {"BirthrateRange", "9", "Float32", "3"},
        {"InitialSpeed", "10", "Float64", "4"},
        {"InitialSpeedRange", "11", "Int32", "5"},
        {"Acceleration", "12", "Gob_Vector3", "6"},
        {"GravityMultiplier", "13", "Gob_Vector4", "7"},
        {"InitialRotationSpeed", "14", "Gob_Quaternion", "8"},
        {"InitialRotationSpeedRange", "15", "Color4", "9"},
        {"SpawnSpreadX", "16", "UInt32", "10"},
        {"SpawnSpreadY", "17", "Vector3", "0"},
        {"MovementSpreadX", "18", "Vector4", "1"},
        {"MovementSpreadY", "19", "Quaternion", "2"},
        {"InvMovementSpreadUpdateDelay", "20", "Float32", "3"},
        {"ScaleRange", "21", "Float64", "4"},
        {"TargetAttraction", "22", "Int32", "5"},
        {"TargetRadius", "23", "Gob_Vector3", "6"},
        {"Color", "24", "Gob_Vector4", "7"},
        {"Radius", "25", "Gob_Quaternion", "8"},
    };
    // The Case stores c_str() pointers into `fixed` and `name`. Both live until the end of the
    // iteration, which is after Check returns. With no generated attributes, all five rounds
    // convert the same text.
    for (const Row& row : rows) {
        const std::string fixed = std::string("TagName='") + row.tag + "' ControllerType='" + row.controller +
                                  "' ExportName='export " + row.tag + "'";
        const std::string name = std::string("export ") + row.tag;
        Check({"Export", HandleExport, "xprt", false, 0, {}, fixed.c_str(), "",
               {{6238, row.code}, {6053, row.controllerCode}, {6052, name.c_str()}}});
    }
    // This is checked once after all 26 rows, so a logged line fails the test without the row's
    // trace, which ended when Check returned.
    EXPECT_EQ(m_lines, std::vector<std::string>{}) << "every name and type is known";
}

// The keywords that choose a code, each one once.
TEST_F(HandlerTables, KeywordCodes)
{
    // One attribute of one handler, with every keyword it accepts and the number each keyword must
    // write at `label`.
    struct Row {
        const char* element;
        Handler handler;
        const char* code;
        const char* attribute;
        uint32_t label;
        std::vector<std::pair<const char*, uint32_t>> keywords;
    };
    // The EmitterAttachment and ClothAttachment codes start at 1, while OrientationBehaviour and
    // ParticleInheritance start at 0 with "None".
    const Row rows[] = {
        {"NodeEmitter", HandleEmitter, "nemt", "OrientationBehaviour", 6037,
         {{"None", 0}, {"BillboardToEmitterZ", 1}, {"BillboardToWorldZ", 2}, {"AlignedToParticleDirection", 3},
          {"AlignedToWorldZ", 4}}},
        {"NodeEmitter", HandleEmitter, "nemt", "ParticleInheritance", 6038,
         {{"None", 0}, {"InheritFromEmitter", 1}, {"InheritFromParent", 2}, {"InheritFromObjectBase", 3}}},
        {"EmitterAttachment", HandleEmitterAttachment, "emat", "Type", 6246, {{"AllShapes", 1}, {"Node", 2}, {"Shape", 3}}},
        {"ClothAttachment", HandleClothAttachment, "att ", "Type", 6225,
         {{"CollidingShapes", 1}, {"Shape", 2}, {"Vertex", 3}}},
    };
    // All of these handlers use the .mmh schema, so one Use call serves every row.
    Use(Schema::Cloth);
    for (const Row& row : rows) {
        for (const auto& [keyword, code] : row.keywords) {
            SCOPED_TRACE(std::string(row.attribute) + "=" + keyword);
            // A new struct for each keyword keeps an earlier keyword's code from being read back
            // for this one.
            GFFWriter::StructHandle s = NewStruct(row.code);
            // The element carries only the attribute under test and has no body. Every other field
            // is left as the handler leaves it, and none of them is checked here.
            row.handler(*m_ctx, Element(std::string("<") + row.element + " " + row.attribute + "='" + keyword + "'/>"), &s);
            // Reads the label as a whole number and compares it with the code listed for this
            // keyword.
            EXPECT_EQ(U32(s, row.label), code);
        }
    }
}
