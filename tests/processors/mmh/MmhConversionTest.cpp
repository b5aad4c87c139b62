// The model hierarchy conversion through the built binary: both files read back with gffdump,
// the handlers' fields on a table of small documents, the log's messages and lines.
#include "MmhTestSupport.h"

#include "physics/sdk/PhysSdk.h"

#include <cctype>
#include <string>
#include <vector>

#ifdef GFFDUMP_BINARY

using namespace MmhTest;
using TestSupport::Values;
using Strings = std::vector<std::string>;

namespace {

// The conversion's own log lines, leaving out the PHY walk's warnings about the scene nodes
// that do not belong in the PHY file.
std::string MmhWalkMessages(const std::string& log)
{
    std::string kept;
    size_t start = 0;
    while (start < log.size()) {
        size_t end = log.find('\n', start);
        if (end == std::string::npos) end = log.size();
        const std::string line = log.substr(start, end - start);
        // Keeps lines that mention "ProcessorMmh(" anywhere except those tagged
        // "ProcessorMmh(1788)", the PHY walk's unknown-name warnings. Lines from other sources,
        // such as ProcessorCommon or GFFWriter, are never kept, so they cannot break a check that
        // expects silence.
        if (line.find("ProcessorMmh(") != std::string::npos && line.find("ProcessorMmh(1788)") == std::string::npos)
            kept += line + "\n";
        // A last line without a trailing newline still counts: end falls back to log.size(), and
        // start then passes the size, which ends the loop.
        start = end + 1;
    }
    // An empty result means no ProcessorMmh message besides the filtered ones; the table tests
    // compare it with "" when a row expects no log line.
    return kept;
}

} // namespace

// One root with a translation, a mesh hierarchy holding a rotation and a collision object, and a
// bare mesh hierarchy. The test checks what reaches each of the two files.
TEST(MmhConversion, ModelWithAMeshAboveACollisionObject)
{
    const Conversion c = Convert(
        "<ModelHierarchy Name=\"m1\"><Translation>1 2 3 1</Translation>"
        "<MeshHierarchy Name=\"body\" MeshGroupName=\"g\" ID=\"7\" ShadowCasting=\"1\">"
        "<Rotation>0 0 0 1</Rotation><CollisionObject><Shape Type=\"Box\"/></CollisionObject></MeshHierarchy>"
        "<MeshHierarchy Name=\"plain\"/></ModelHierarchy>");
    // ASSERT stops the test on a failed run, so the lookups below never read an empty dump; the
    // captured error output is printed to show why.
    ASSERT_EQ(c.run.exitCode, 0) << c.run.err;
    // MMH: the children in document order, structs added as the walk meets them.
    EXPECT_NE(c.mmhJson.find("\"fileType\": \"MMH \", \"fileVersion\": \"V0.1\", \"structCount\": 28"),
              std::string::npos);
    // The collision object and its shape add nothing to the MMH sequence: they appear only in the
    // PHY file.
    EXPECT_EQ(CodesByOffset(c.mmhJson), (Strings{"trsl", "mshh", "rota", "mshh"}));
    // Label 6000 holds names: the root's, then each mesh hierarchy's in document order.
    EXPECT_EQ(Values(c.mmhJson, "6000"), (Strings{"\"m1\"", "\"body\"", "\"plain\""}));
    EXPECT_EQ(Values(c.mmhJson, "6005"), Strings{"null"});
    // The four numbers of the translation text arrive as written, w included.
    EXPECT_EQ(Values(c.mmhJson, "6047"), Strings{"[1, 2, 3, 1]"});
    // "body" sets ShadowCasting to 1; "plain" has no such attribute and gets 0.
    EXPECT_EQ(Values(c.mmhJson, "6176"), (Strings{"1", "0"}));
    // The mesh group name is kept for "body"; the node without it reads null.
    EXPECT_EQ(Values(c.mmhJson, "6006"), (Strings{"\"g\"", "null"}));
    // A node without recognised children keeps the writer's fill: no list.
    EXPECT_EQ(Values(c.mmhJson, "6999").back(), "null");
    // PHY: the model and the chain of names down to the collision object, nothing else.
    EXPECT_NE(c.phyJson.find("\"fileType\": \"PHY \", \"fileVersion\": \"V0.1\""), std::string::npos);
    // "plain" has no collision object, so the PHY file names only the root and "body".
    EXPECT_EQ(Values(c.phyJson, "6000"), (Strings{"\"m1\"", "\"body\""}));
    // Neither the mesh group label nor the translation struct is written to the PHY file.
    EXPECT_EQ(c.phyJson.find("\"6006\""), std::string::npos);
    EXPECT_EQ(c.phyJson.find("trsl"), std::string::npos);
    // Neither walk reports any of these element names as unknown.
    EXPECT_EQ(c.run.err.find("Unknown node name"), std::string::npos) << c.run.err;
}

TEST(MmhConversion, StructTypesInTableOrder)
{
    const Conversion c = Convert(Model(""));
    ASSERT_EQ(c.run.exitCode, 0) << c.run.err;
    // Even an empty model lists all 28 struct types. The count matches the structCount of 28
    // checked in the first test, so the table is fixed and does not depend on content.
    EXPECT_EQ(TypeCodes(c.mmhJson),
              (Strings{"mdlh", "data", "bbox", "xprt", "attr", "rota", "trsl", "att ", "catl", "vtdl",
                       "msgr", "nclt", "crst", "ngui", "ntrn", "emat", "emas", "spnv", "spnv", "amel",
                       "amap", "nemt", "nlpr", "nalt", "nplt", "usrp", "snap", "mshh"}));
    // The second "spnv" is the spawn volume's; the first holds the flipbook settings.
    EXPECT_NE(c.mmhJson.find("{\"index\": 17, \"code\": \"spnv\", \"size\": 8"), std::string::npos);
    // Fields name other structs by their table index (9 for vtdl, 10 for msgr), so reordering the
    // table changes every dump that refers to them.
    EXPECT_NE(c.mmhJson.find("\"list of struct 9 (vtdl)\""), std::string::npos);
    EXPECT_NE(c.mmhJson.find("\"struct 10 (msgr)\""), std::string::npos);
    // Only the exit code is checked here: a spawn volume nested in an emitter converts without
    // failing.
    const TestSupport::ProcessResult withSpawn = Convert(Model("<NodeEmitter><SpawnVolume/></NodeEmitter>")).run;
    EXPECT_EQ(withSpawn.exitCode, 0);
}

namespace {

// One row of HandlerFields: a model body, one label, the full list of that label's values, and an
// expected log fragment.
struct FieldCase {
    const char* what;
    const char* body;  // inside <ModelHierarchy Name="m">
    const char* label;
    Strings values;    // every value of the label in the MMH, in dump order
    // An empty string here makes the test demand that MmhWalkMessages finds nothing.
    const char* log;   // a log line expected, or "" for none of ProcessorMmh's warnings or errors
};

// Worked rows. ShadowCasting "0x10", "7" and "010" all give 1 while "abc" gives 0, so any nonzero
// number sets the flag. HookID keeps the low 8 bits: 300 gives 44, 0x1FF (511) gives 255, and -1
// gives 255. A three-number translation keeps w at 1 and logs a Parse warning. One bounding box
// stream of eight numbers fills the second vector with 5 6 7 8. An unknown controller type stores
// 4294967295, the largest 32-bit unsigned value.
const FieldCase kFields[] = {
    {"flags", "<MeshHierarchy ShadowCasting='1'/><MeshHierarchy ShadowCasting='0x10'/>"
              "<MeshHierarchy ShadowCasting='7'/><MeshHierarchy ShadowCasting='0'/><MeshHierarchy/>"
              "<MeshHierarchy ShadowCasting='abc'/><MeshHierarchy ShadowCasting='010'/>",
     "6176", {"1", "1", "1", "0", "0", "0", "1"}, ""},
    {"light hierarchy always static", "<NodeLightHierarchy IsStatic='0'/><NodePointLight/><NodePointLight IsStatic='2'/>",
     "6009", {"1", "0", "1"}, ""},
    {"colour with two numbers", "<NodePointLight Color='1 0.5'/>", "6007", {"[1, 0.5, 0, 1]"},
     "ProcessorCommon(", },
    {"ambient colour", "<NodeAmbientLight Name='a' Color='0.25 0.5 1'/>", "6010", {"[0.25, 0.5, 1, 1]"}, ""},
    {"light numbers", "<NodePointLight Radius='2.5' IntensityVariation='1e-1' IntensityPeriod='x' IntensityPeriodDelta='-3'/>",
     "6251", {"-3"}, ""},
    {"hook id low 8 bits", "<NodeCrustHierarchy HookID='256'/><NodeCrustHierarchy HookID='0x1FF'/>"
                           "<NodeCrustHierarchy HookID='300'/><NodeCrustHierarchy HookID='-1'/>",
     "6235", {"0", "255", "44", "255"}, ""},
    {"terrain and gui", "<NodeTerrain Name='t' ID='1' MaterialObject='o' MaterialLibrary='l'/><NodeGUI ID='g'/>",
     "6004", {"\"1\"", "\"g\""}, ""},
    {"use and snap points", "<NodeUsePoint Name='u'/><NodeSnaptoPoint Name='s'/>", "6000",
     {"\"m\"", "\"u\"", "\"s\""}, ""},
    {"explosion", "<NodeEmitter EmitterType='EXPLOSION'/><NodeEmitter EmitterType='Spray'/><NodeEmitter/>",
     "6234", {"1", "0", "0"}, "Unknown particle orientation: []"},
    {"orientation", "<NodeEmitter OrientationBehaviour='billboardtoworldz' ParticleInheritance='InheritFromParent'/>",
     "6037", {"2"}, ""},
    {"inheritance", "<NodeEmitter OrientationBehaviour='None' ParticleInheritance='Sideways'/>", "6038", {"0"},
     "ProcessorMmh(236): WARNING: Unknown particle inheritance: [Sideways]"},
    {"spawn spread pair", "<NodeEmitter SpawnSpread='0.5 0.25' MovementSpread='3' OrientationBehaviour='None' "
                          "ParticleInheritance='None'/>",
     "6024", {"0.25"}, ""},
    {"movement spread with one number", "<NodeEmitter MovementSpread='3' OrientationBehaviour='None' ParticleInheritance='None'/>",
     "6026", {"0"}, ""},
    {"emitter floats and flags", "<NodeEmitter GravityMultiplier='0.5' PhysicsObjectSpawn='0x2' OrientationBehaviour='None' "
                                 "ParticleInheritance='None'/>",
     "6031", {"0.5"}, ""},
    {"attachment without type", "<EmitterAttachments><EmitterAttachment Name='n'/><EmitterAttachment Type='shape'/>"
                                "</EmitterAttachments>",
     "6246", {"1", "3"}, "ProcessorMmh(438): WARNING: Unknown emitter attachment type: []"},
    {"age map count as written", "<AgeMap Count='5'><AgeMapElement/><AgeMapElement/></AgeMap>", "6039", {"5"}, ""},
    {"age map element alpha", "<AgeMapElement Color='1 1 1' Alpha='0.5'/><AgeMapElement Color='1 0 0'/>", "6043",
     {"[1, 1, 1, 0.5]", "[1, 0, 0, 0]"}, ""},
    {"age map element without colour", "<AgeMapElement Alpha='1'/>", "6043", {"[0, 0, 0, 1]"},
     "Input ended before finishing Parse<Vector3f>()"},
    {"spawn volume flags", "<SpawnVolume SpawnWithinVolume='2' InvertSpawnVolumeNormals='-1'/><SpawnVolume/>", "6046",
     {"1", "0"}, ""},
    {"translation with three numbers", "<Translation>1 2 3</Translation>", "6047", {"[1, 2, 3, 1]"},
     "Input ended before finishing Parse<Vector4f>()"},
    {"empty rotation", "<Rotation/>", "6048", {"[0, 0, 0, 1]"}, "Parse<Quaternionf>()"},
    {"bounding box from one stream", "<BoundingBox>1 2 3 4 5 6 7 8</BoundingBox>", "6055", {"[5, 6, 7, 8]"}, ""},
    {"bounding box short", "<BoundingBox>1 2 3 4 5</BoundingBox>", "6055", {"[5, 0, 0, 1]"}, "Parse<Vector4f>()"},
    {"attribute", "<Attribute AttributeName='a' SourceName='b'/>", "6050", {"\"b\""}, ""},
    {"controller type folded", "<Export TagName='radius' ExportName='e' ControllerType='color4'/>", "6053", {"9"}, ""},
    {"controller type unknown", "<Export TagName='Life' ControllerType='Vector2'/>", "6053", {"4294967295"},
     "ProcessorMmh(146): WARNING: Unknown controller type: [Vector2]"},
    {"object node variable", "<Export TagName='GOBTranslation' ControllerType='Vector4'/><Export TagName='minbbox' "
                             "ControllerType='Vector4'/>",
     "6238", {"5", "2"}, ""},
    {"object node variable unknown", "<Export TagName='Size' ControllerType='Vector4'/>", "6238", {"4294967295"},
     "ObjectNode(624): WARNING: Couldn't find object node variable type corresponding to: Size"},
    {"light probe", "<NodeLightProbe Name='p'><IrradianceMap/><ReflectionMap ResName='r'/></NodeLightProbe>", "6003",
     {"\"r\""}, "ProcessorMmh(1627): WARNING: Unknown node name [ReflectionMap]"},
    {"light probe with one child", "<NodeLightProbe><ReflectionMap ResName='only'/></NodeLightProbe>", "6003",
     {"\"only\""}, "ProcessorMmh(1904): ERROR: NodeLightProbe should have 2 children"},
    {"light probe without children", "<NodeLightProbe/>", "6003", {"null"},
     "ProcessorMmh(1904): ERROR: NodeLightProbe should have 2 children"},
    {"light probe with a stranger", "<NodeLightProbe><Cube/><ReflectionMap ResName='r'/><ReflectionMap ResName='x'/>"
                                    "</NodeLightProbe>",
     "6003", {"\"r\""}, "ProcessorMmh(1963): ERROR: NodeLightProbe has an invalid child node [Cube]"},
    {"flipbook is an unknown child", "<NodeEmitter OrientationBehaviour='None' ParticleInheritance='None'>"
                                     "<Flipbook Rows='2'/></NodeEmitter>",
     "6180", {}, "ProcessorMmh(1627): WARNING: Unknown node name [Flipbook]"},
    {"translation inside translation", "<Translation>1 2 3 4<Translation>5 6 7 8</Translation></Translation>", "6047",
     {"[1, 2, 3, 4]"}, "GFFWriter(230): WARNING: NULL argument, doing nothing"},
};

} // namespace

// Converts one small model per kFields row, with SCOPED_TRACE naming the row so a failure points
// at it.
TEST(MmhConversion, HandlerFields)
{
    for (const FieldCase& f : kFields) {
        SCOPED_TRACE(f.what);
        // The table writes attributes with apostrophes to avoid escaping; they are swapped for
        // double quotes before conversion.
        std::string body = f.body;
        for (char& ch : body)
            if (ch == '\'') ch = '"';
        const Conversion c = Convert(Model(body));
        ASSERT_EQ(c.run.exitCode, 0) << c.run.err;
        // The whole value list must match, so an extra or missing occurrence fails the row. The
        // flipbook row expects no 6180 value at all.
        EXPECT_EQ(Values(c.mmhJson, f.label), f.values);
        // Tests the first character: a non-empty log must appear somewhere in the error output,
        // while an empty one requires silence from the filter.
        if (*f.log)
            EXPECT_NE(c.run.err.find(f.log), std::string::npos) << c.run.err;
        else
            EXPECT_EQ(MmhWalkMessages(c.run.err), "") << c.run.err;
    }
}

namespace {

// One spawn-volume row: its Data children, plus the expected values of labels 16 and 8, one per
// Data struct in dump order.
struct SpawnCase {
    const char* what;
    const char* data; // the "Data" children of a "SpawnVolume"
    Strings vectors;  // values of label 16
    Strings indices;  // values of label 8
    const char* log;
};

// In "position and triangle" each Data gets one struct, so the position stream shows null for
// indices and the index stream null for vectors. In the FLOAT2 rows, twelve numbers regroup into
// four triples, while eight are refused with the Vector3f error. An IndexCount of 9 over three
// indices yields three. Seven FLOAT3 numbers yield two triples, and the seventh is dropped.
const SpawnCase kSpawn[] = {
    {"position and triangle", "<Data Semantic='POSITION' Type='FLOAT3' ElementCount='2'>1 2 3 4 5 6</Data>"
                              "<Data Semantic='Indices' IndexType='Index16' IndexCount='3'>0 1 1</Data>",
     {"[[1, 2, 3], [4, 5, 6]]", "null"}, {"null", "[0, 1, 1]"}, ""},
    {"FLOAT2 with 6 elements", "<Data Semantic='TEXCOORD' Type='FLOAT2' ElementCount='6'>1 2 3 4 5 6 7 8 9 10 11 12</Data>",
     {"[[1, 2, 3], [4, 5, 6], [7, 8, 9], [10, 11, 12]]"}, {"null"}, ""},
    {"FLOAT2 with 4 elements", "<Data Semantic='TEXCOORD' Type='FLOAT2' ElementCount='4'>1 2 3 4 5 6 7 8</Data>",
     {"null"}, {"null"},
     "ProcessorMmh(2208): ERROR: We only allow vertices that are Vector3fs for SpawnVolume objects"},
    {"7 triangle indices", "<Data Semantic='Indices' IndexType='Index16' IndexCount='7'>0 1 2 3 4 5 6</Data>", {"null"},
     {"[0, 1, 2, 3, 4, 5, 6]"}, ""},
    {"32-bit indices", "<Data Semantic='Indices' IndexType='Index32' IndexCount='3'>0 1 2</Data>", {"null"}, {"null"},
     "ProcessorMmh(2184): ERROR: We only allow 16bit indices for SpawnVolume objects"},
    {"not triangles", "<Data Semantic='Indices' IndexType='Index16' IndexCount='4' PrimitiveType='STRIPS'>0 1 2 3</Data>",
     {"null"}, {"null"}, "ProcessorMmh(2190): ERROR: We only allow triangle lists for SpawnVolume objects"},
    // A header that promises more than the text holds: no more than the text gives.
    {"index count above the indices", "<Data Semantic='Indices' IndexType='Index16' IndexCount='9'>4 5 6</Data>",
     {"null"}, {"[4, 5, 6]"}, ""},
    {"incomplete last triple", "<Data Semantic='POSITION' Type='FLOAT3' ElementCount='3'>1 2 3 4 5 6 7</Data>",
     {"[[1, 2, 3], [4, 5, 6]]"}, {"null"}, ""},
    {"no stream", "<Data Semantic='COLOR' Type='COLOR' ElementCount='1'>1</Data>", {"null"}, {"null"},
     "ProcessorMmh(2140): ERROR: Could't get Data node."},
};

} // namespace

// Each row goes inside an emitter whose orientation and inheritance are set to None. Without them
// the emitter logs its own warnings (the "explosion" row shows "Unknown particle orientation:
// []"), which would break the rows that expect silence.
TEST(MmhConversion, SpawnVolumeStreams)
{
    for (const SpawnCase& s : kSpawn) {
        SCOPED_TRACE(s.what);
        std::string data = s.data;
        for (char& ch : data)
            if (ch == '\'') ch = '"';
        const Conversion c = Convert(Model("<NodeEmitter OrientationBehaviour='None' ParticleInheritance='None'>"
                                           "<SpawnVolume>" + data + "</SpawnVolume></NodeEmitter>"));
        ASSERT_EQ(c.run.exitCode, 0) << c.run.err;
        EXPECT_EQ(Values(c.mmhJson, "16"), s.vectors);
        EXPECT_EQ(Values(c.mmhJson, "8"), s.indices);
        if (*s.log)
            EXPECT_NE(c.run.err.find(s.log), std::string::npos) << c.run.err;
        else
            EXPECT_EQ(MmhWalkMessages(c.run.err), "") << c.run.err;
    }
}

// Two Data structs, the vertex stream first and the index stream second, so each label below lists
// two values in that order.
TEST(MmhConversion, SpawnVertexHeaderFields)
{
    const Conversion c = Convert(Model(
        "<SpawnVolume><Data Semantic=\"normal\" Type=\"FLOAT3\" ElementCount=\"010\" Looping=\"1\" Instance=\"2\" "
        "Frequency=\"4\">1 2 3</Data><Data Semantic=\"indices\" IndexType=\"index16\" IndexCount=\"0\"/></SpawnVolume>"));
    ASSERT_EQ(c.run.exitCode, 0) << c.run.err;
    // The other labels likewise show 4294967295 or 255 where one of the two streams leaves a field
    // unset.
    EXPECT_EQ(Values(c.mmhJson, "6167"), (Strings{"3", "4294967295"})); // the index stream leaves it unset
    EXPECT_EQ(Values(c.mmhJson, "6168"), (Strings{"0", "1"}));
    EXPECT_EQ(Values(c.mmhJson, "6169"), (Strings{"2", "0"}));
    EXPECT_EQ(Values(c.mmhJson, "6171"), (Strings{"1", "255"}));
    EXPECT_EQ(Values(c.mmhJson, "6172"), (Strings{"1", "255"}));
    // ElementCount "010" comes out as 8, the text read with a leading zero as octal. The index
    // stream's IndexCount of 0 shows as 0.
    EXPECT_EQ(Values(c.mmhJson, "6173"), (Strings{"8", "0"}));
    EXPECT_EQ(Values(c.mmhJson, "6174"), (Strings{"4294967295", "0"}));
    EXPECT_EQ(Values(c.mmhJson, "6175"), (Strings{"4", "4294967295"}));
    EXPECT_EQ(Values(c.mmhJson, "8"), (Strings{"null", "null"})); // an index count of 0 gives no list
}

// A Data outside a spawn volume still gets a data struct, but 6173 keeps the unset value of
// 4294967295.
TEST(MmhConversion, DataOutsideASpawnVolumeKeepsAnUnfilledStruct)
{
    const Conversion c = Convert(Model("<NodeEmitter OrientationBehaviour='None' ParticleInheritance='None'>"
                                       "<Data Semantic=\"POSITION\" Type=\"FLOAT3\" ElementCount=\"1\">1 2 3</Data>"
                                       "</NodeEmitter>"));
    ASSERT_EQ(c.run.exitCode, 0) << c.run.err;
    EXPECT_EQ(CodesByOffset(c.mmhJson), (Strings{"nemt", "data"}));
    EXPECT_EQ(Values(c.mmhJson, "6173"), Strings{"4294967295"});
}

// The root element is unknown to both walks, and so is one child.
TEST(MmhConversion, UnknownElementsOfBothWalks)
{
    const Conversion c = Convert("<Scene Name=\"s\"><Widget/><NodeEmitter OrientationBehaviour=\"None\" "
                                 "ParticleInheritance=\"None\"/><CollisionObject/></Scene>");
    ASSERT_EQ(c.run.exitCode, 0) << c.run.err;
    const std::string& log = c.run.err;
    EXPECT_NE(log.find("ProcessorMmh(1627): WARNING: Unknown node name [Widget]"), std::string::npos) << log;
    // Each walk has two message tags: one for an unknown root (1699 in the MMH walk, 1840 in the
    // PHY walk) and one for an unknown child (1627 and 1788).
    EXPECT_NE(log.find("ProcessorMmh(1699): WARNING: Unknown node name [Scene]"), std::string::npos) << log;
    EXPECT_NE(log.find("ProcessorMmh(1788): WARNING: Unknown node name [Widget]"), std::string::npos) << log;
    // The emitter is converted into the .mmh: the .phy walk, which passes it by, does not call it unknown.
    EXPECT_EQ(log.find("Unknown node name [NodeEmitter]"), std::string::npos) << log;
    EXPECT_NE(log.find("ProcessorMmh(1840): WARNING: Unknown node name [Scene]"), std::string::npos) << log;
    EXPECT_EQ(log.find("Unknown node name [CollisionObject]"), std::string::npos) << log;
    // The root that no handler takes still holds its children.
    EXPECT_EQ(CodesByOffset(c.mmhJson), Strings{"nemt"});
}

// Every element name of the model hierarchy as a child of the document element, each in
// lower case (names are compared under ASCII case folding): the structs each file gives them,
// and which names each walk reports as unknown.
TEST(MmhConversion, EveryElementNameInBothWalks)
{
    // ModelHierarchy and Attachment also appear here as children, to check how each walk treats
    // them.
    const char* const names[] = {
        "NodePointLight", "NodeLightHierarchy", "NodeAmbientLight", "NodeLightProbe", "NodeCrustHierarchy",
        "NodeEmitter", "AgeMap", "AgeMapElement", "SpawnVolume", "Flipbook", "EmitterAttachments",
        "EmitterAttachment", "NodeTerrain", "NodeGUI", "MeshGroup", "NodeCloth", "ClothAttachments",
        "ClothAttachment", "VertexMasses", "VertexFlags", "Translation", "Rotation", "Attribute", "Export",
        "BoundingBox", "Data", "NodeUsePoint", "NodeSnaptoPoint", "CollisionObject", "Shape", "Joint",
        "VertexData", "IndexData", "ModelHierarchy", "Attachment", "Widget"};
    // The leading mesh hierarchy with a collision object gives the PHY file a body, so the PHY
    // walk has something to write.
    std::string body = "<meshhierarchy Name='body'><collisionobject/></meshhierarchy>";
    for (const char* name : names) {
        std::string lower = name;
        // The cast to unsigned char keeps std::tolower defined for bytes above 127.
        for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        body += "<" + lower + "/>";
    }
    const Conversion c = Convert(Model(body));
    ASSERT_EQ(c.run.exitCode, 0) << c.run.err;
    // NodePointLight and NodeLightHierarchy both give nplt. Flipbook, VertexMasses, VertexFlags,
    // Attachment, Widget, the physics elements and a nested ModelHierarchy give no MMH struct.
    EXPECT_EQ(CodesByOffset(c.mmhJson),
              (Strings{"mshh", "nplt", "nplt", "nalt", "nlpr", "crst", "nemt", "amap", "amel", "spnv", "emas", "emat",
                       "ntrn", "ngui", "msgr", "nclt", "catl", "att ", "trsl", "rota", "attr", "xprt", "bbox", "data",
                       "usrp", "snap"}));
    // One cobj for the collision object inside the mesh hierarchy and one for the loose one, then
    // the shape and the joint.
    EXPECT_EQ(CodesByOffset(c.phyJson), (Strings{"mshh", "cobj", "cobj", "shap", "jnt "}));
    Strings unknown;
    const std::string& log = c.run.err;
    for (size_t at = log.find("Unknown node name"); at != std::string::npos; at = log.find("Unknown node name", at + 1)) {
        // For a match on the first line, rfind returns npos, and npos + 1 wraps to 0, the start of
        // the log.
        const size_t lineStart = log.rfind('\n', at) + 1;
        // If the match is on the last line without a newline, find returns npos and substr takes
        // the rest of the log.
        const std::string line = log.substr(lineStart, log.find('\n', at) - lineStart);
        // rfind with position 0 is a starts-with test, so only lines beginning with
        // "ProcessorMmh(" are collected.
        if (line.rfind("ProcessorMmh(", 0) == 0) unknown.push_back(line);
    }
    EXPECT_EQ(unknown, (Strings{"ProcessorMmh(1627): WARNING: Unknown node name [flipbook]",
                                "ProcessorMmh(1627): WARNING: Unknown node name [vertexmasses]",
                                "ProcessorMmh(1627): WARNING: Unknown node name [vertexflags]",
                                "ProcessorMmh(1627): WARNING: Unknown node name [attachment]",
                                "ProcessorMmh(1627): WARNING: Unknown node name [widget]",
                                "ProcessorMmh(1788): WARNING: Unknown node name [attachment]",
                                "ProcessorMmh(1788): WARNING: Unknown node name [widget]"}));
}

// Messages whose line numbers once came from where the call stood in its source file: the
// numbers are part of the log text and stay as they are, whatever is edited around them.
TEST(MmhConversion, ReportLinesStayFixed)
{
    // Three inputs, one per fixed message: spawn index 3 over three vertices, a cloth group whose
    // first stream is NORMAL, and a sphere with a nan radius.
    const Conversion c = Convert(Model(
        "<NodeEmitter OrientationBehaviour='None' ParticleInheritance='None'><SpawnVolume>"
        "<Data Semantic='POSITION' Type='FLOAT3' ElementCount='3'>0 0 0 1 0 0 0 1 0</Data>"
        "<Data Semantic='Indices' IndexType='Index16' IndexCount='3' PrimitiveType='TRIANGLES'>0 1 3</Data>"
        "</SpawnVolume></NodeEmitter>"
        "<NodeCloth Name='c'><MeshGroup Name='g'>"
        "<Data Semantic='NORMAL' Type='FLOAT4' ElementCount='3'>0 0 1 0 0 0 1 0 0 0 1 0</Data>"
        "<Data Semantic='POSITION' Type='FLOAT4' ElementCount='3'>0 0 0 1 1 0 0 1 0 1 0 1</Data>"
        "<Data Semantic='Indices' IndexType='Index16' IndexCount='3' PrimitiveType='TRIANGLES'>0 1 2</Data>"
        "</MeshGroup></NodeCloth>"
        "<MeshHierarchy Name='b'><CollisionObject><Shape Type='Sphere' Radius='nan'/></CollisionObject></MeshHierarchy>"));
    ASSERT_EQ(c.run.exitCode, 0) << c.run.err;
    // The whole text is matched, tag number included, so a changed tag fails here.
    for (const char* line : {"ProcessorMmh(185): WARNING: Spawn volume index 3 is beyond its 3 vertices",
                             "ProcessorMmh(121): WARNING: The first stream of mesh group [g] is not POSITION",
                             "ProcessorMmh(41): WARNING: [Radius] \"nan\" of [Shape] is not a finite number"})
        EXPECT_NE(c.run.err.find(line), std::string::npos) << line << "\n" << c.run.err;
}

// The bytes of a dump's hex text ("\"0a1b...\"").
std::vector<uint8_t> HexBytes(const std::string& quoted)
{
    // For "\"0a1b\"" (size 6): i=1 reads "0a", i=3 reads "1b", and at i=5 the test 7 < 6 stops the
    // loop before the closing quote. std::stoul throws on a pair that is not hex.
    std::vector<uint8_t> bytes;
    for (size_t i = 1; i + 2 < quoted.size(); i += 2) bytes.push_back(static_cast<uint8_t>(std::stoul(quoted.substr(i, 2), nullptr, 16)));
    return bytes;
}

// "VertexMasses" and "VertexFlags" below a "NodeCloth" reach the cloth's cook: the cooked cloth
// carries each vertex's mass and flags and is tearable; they get no struct of their own and no
// warning. The same elements elsewhere are still unknown names.
TEST(MmhConversion, ClothMassesAndFlagsReachTheCookedCloth)
{
    // Sample loads the cloth banner model; the masses and flags are inserted before its first
    // MeshGroup.
    const std::string banner = Sample("cloth_banner.mmh.xml");
    const size_t mesh = banner.find("<MeshGroup");
    ASSERT_NE(mesh, std::string::npos);
    std::string weighted = banner;
    // The two VertexMasses elements together give nine masses, 1 to 9; a newline and padding
    // spaces act as separators. Nine flags follow.
    weighted.insert(mesh, "<VertexMasses>1 2 3\n4 5 6</VertexMasses><VertexMasses> 7 8 9 </VertexMasses>"
                          "<VertexFlags>0 0 1 0 0 0 0 0 2</VertexFlags>");
    const Conversion plain = Convert(banner);
    // The plain conversion is the baseline: same structs, different cooked bytes.
    const Conversion c = Convert(weighted);
    ASSERT_EQ(c.run.exitCode, 0) << c.run.err;
    EXPECT_EQ(c.run.err.find("Unknown node name"), std::string::npos) << c.run.err;
    // Identical struct codes show the new elements produced no struct of their own.
    EXPECT_EQ(CodesByOffset(c.mmhJson), CodesByOffset(plain.mmhJson));

    const std::vector<std::string> plainCook = Values(plain.mmhJson, "6232");
    const std::vector<std::string> cook = Values(c.mmhJson, "6232");
    ASSERT_EQ(cook.size(), 1u);
    ASSERT_EQ(plainCook.size(), 1u);
    EXPECT_NE(cook[0], plainCook[0]);
    // The cooked cloth is stored as hex text under label 6232; it is decoded and loaded back to
    // inspect its contents.
    const std::vector<uint8_t> bytes = HexBytes(cook[0]);
    PhysSdk::ClothMesh cloth;
    const char* error = "";
    ASSERT_TRUE(PhysSdk::LoadClothMesh(bytes.data(), bytes.size(), cloth, error)) << error;
    EXPECT_EQ(cloth.flags & 0x100u, 0x100u); // tearable
    // The remap has one entry per input vertex, so the loop can look up each vertex's mass and
    // flags through it.
    ASSERT_EQ(cloth.remap.size(), 9u);
    // Vertices are stored as three floats each, so a third of their count is the vertex count that
    // masses and flags must match.
    ASSERT_EQ(cloth.masses.size(), cloth.vertices.size() / 3);
    ASSERT_EQ(cloth.vertexFlags.size(), cloth.vertices.size() / 3);
    const uint32_t flags[9] = {0, 0, 1, 0, 0, 0, 0, 0, 2};
    for (uint32_t v = 0; v < 9; ++v) {
        // Input vertex v carries mass v + 1, matching the inserted text "1 2 3 4 5 6 7 8 9".
        EXPECT_EQ(cloth.masses[cloth.remap[v]], static_cast<float>(v + 1)) << v;
        EXPECT_EQ(cloth.vertexFlags[cloth.remap[v]], flags[v]) << v;
    }
    const std::vector<uint8_t> plainBytes = HexBytes(plainCook[0]);
    PhysSdk::ClothMesh plainCloth;
    ASSERT_TRUE(PhysSdk::LoadClothMesh(plainBytes.data(), plainBytes.size(), plainCloth, error)) << error;
    // Without the elements, the cook carries no masses and no tearable bit.
    EXPECT_TRUE(plainCloth.masses.empty());
    EXPECT_EQ(plainCloth.flags & 0x100u, 0u);
}

TEST(MmhConversion, OutputNames)
{
    struct NameCase {
        const char* input;
        const char* mmh;
        const char* phy;
    };
    // The cases show that the name is cut at the first lowercase "mmh.xml", and "mmh" or "phy" is
    // appended. "rock.mmh.xml" gives "rock.mmh", and the doubled suffix is cut at its first
    // occurrence. An uppercase suffix does not match, so "mmh" is appended to the whole name.
    const NameCase cases[] = {
        {"rock.mmh.xml", "rock.mmh", "rock.phy"},
        {"ROCK.MMH.XML", "ROCK.MMH.XMLmmh", "ROCK.MMH.XMLphy"},
        {"treemmh.xml", "treemmh", "treephy"},
        {"a.mmh.xml.mmh.xml", "a.mmh", "a.phy"},
    };
    for (const NameCase& n : cases) {
        SCOPED_TRACE(n.input);
        // The input is saved under the case's name, and the outputs are looked for under the
        // expected names.
        const Conversion c = Convert(Model(""), "pc", n.input, n.mmh, n.phy);
        EXPECT_EQ(c.run.exitCode, 0) << c.run.err;
        // "<missing>" marks an output that was not found under the expected name.
        EXPECT_NE(c.mmh, "<missing>");
        EXPECT_NE(c.phy, "<missing>");
    }
}

#endif
