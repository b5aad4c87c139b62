// The mesh conversion through the built binary: naming, packing, the "MESH" schema, byte
// order, and what bad input gets.
#include "MeshTestSupport.h"

#include <cmath>

using namespace MeshTest;

namespace {

// The smallest group the tests convert: three FLOAT4 positions (3 × 16 = 48 bytes of vertices) and
// three Index16 indices (6 bytes). The naming, schema, UTF-16 and byte-order tests all wrap it
// with MeshXml.
const std::string kTriangle =
    "<MESHGROUP Name=\"tri\">\n"
    "<DATA Semantic=\"POSITION\" Type=\"FLOAT4\" ElementCount=\"3\">\n0 0 0 1\n1 0 0 1\n0 1 0 1\n</DATA>\n"
    "<DATA Semantic=\"Indices\" IndexType=\"Index16\" IndexCount=\"3\">\n0 1 2\n</DATA>\n"
    "</MESHGROUP>\n";

// Two lowercase hex digits per byte, high nibble first, so byte 0x0A gives "0a" and an empty input
// gives an empty string. Buffers compared this way read in file order.
std::string Hex(const std::string& bytes)
{
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out;
}

// Reads the float that starts at a byte offset, so offsets below count bytes: 16 + 8 is the third
// float of a group that starts at byte 16.
float Float(const std::string& bytes, size_t offset) { return At<float>(bytes, offset); }

} // namespace

// Each input name is paired with the output name the conversion must write. In "a.xml.msh.xml" the
// name is cut at the first ".xml", giving "a", and an upper-case "XML" is cut the same way. Every
// case must also leave standard error empty.
TEST(MeshNaming, OutputNameEndsAtTheFirstXml)
{
    struct Case {
        const char* input;
        const char* output;
    };
    const Case cases[] = {
        {"a.xml.msh.xml", "a"},
        {"MESH.MSH.XML", "MESH.MSH"},
        {"wall.mdi.xml", "wall.mdi"},
        {"wall.msh.xml", "wall.msh"},
    };
    for (const Case& c : cases) {
        const Conversion r = Convert(c.input, MeshXml(kTriangle), c.output);
        EXPECT_EQ(r.run.exitCode, 0) << c.input << r.run.err;
        EXPECT_TRUE(r.written) << c.input;
        EXPECT_EQ(r.run.err, "") << c.input;
    }
}

TEST(MeshSchema, HeaderStructOrderAndMeshFields)
{
    const Conversion r = Convert("t.msh.xml", MeshXml(kTriangle, "tri mesh"), "t.msh");
    ASSERT_EQ(r.run.exitCode, 0) << r.run.err;
    const std::string& f = r.output;
    // 28 + 5 × 16 = 108: the header plus the five 16-byte struct entries checked below. The struct
    // count sits at byte 20, and each entry begins with its four-character code.
    ASSERT_GE(f.size(), 108u);
    // Magic and version, the platform padded to four characters ("PC  "), then the file type
    // "MESH" and its version.
    EXPECT_EQ(f.substr(0, 20), std::string("GFF V4.0PC  MESHV0.1"));
    EXPECT_EQ(At<uint32_t>(f, 20), 5u);
    const char* codes[] = {"mesh", "decl", "bnds", "strm", "chnk"};
    for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(f.substr(28 + 16 * i, 4), codes[i]) << i;
    const Mesh m = ReadMesh(f);
    EXPECT_EQ(m.name, "tri mesh");
    EXPECT_EQ(m.indexType, 0u);
    EXPECT_EQ(m.instanced, 0u);
    ASSERT_EQ(m.chunks.size(), 1u);
    const Chunk& c = m.chunks[0];
    EXPECT_EQ(c.name, "tri");
    // A lone FLOAT4 gives a 16-byte vertex. Fields 8001 and 8002 both equal 3, matching
    // kTriangle's ElementCount and IndexCount.
    EXPECT_EQ(c.u32.at(8000), 16u);
    EXPECT_EQ(c.u32.at(8001), 3u);
    EXPECT_EQ(c.u32.at(8002), 3u);
    EXPECT_EQ(c.u32.at(8005), 0u);
    EXPECT_EQ(c.u32.at(8034), 0u);
    // The declaration ends with stream -1.
    ASSERT_EQ(c.declaration.size(), 2u);
    EXPECT_EQ(c.declaration[0].stream, 0);
    // Type 3 is the code for FLOAT4 and semantic 0 is the code for POSITION.
    // ColorAndHalfFloatsByHand confirms 3, 4 and 15 for FLOAT4, COLOR and FLOAT16_2.
    EXPECT_EQ(c.declaration[0].type, 3u);
    EXPECT_EQ(c.declaration[0].semantic, 0u);
    EXPECT_EQ(c.declaration[1].stream, -1);
    EXPECT_TRUE(c.streams.empty());
    // 48 bytes of vertices, padded to 64; 6 bytes of indices, padded to 16 with zeros.
    EXPECT_EQ(m.vertexBuffer.size(), 64u);
    EXPECT_EQ(m.vertexBuffer.substr(48), std::string(16, '\0'));
    // The indices 0 1 2 are three little-endian 16-bit words, "000001000200", followed by ten zero
    // bytes that bring the 6 bytes up to 16.
    EXPECT_EQ(Hex(m.indexBuffer), "00000100020000000000000000000000");
}

// Padding always adds between 1 and 16 bytes, rounding up to the next multiple of 16. So 12
// becomes 16, an exact 16 still grows to 32, and 36 becomes 48. Group offsets are therefore 0, 16
// and 48.
TEST(MeshPacking, ThreeGroupsOccupyWholeSixteens)
{
    // 12, 16 and 36 bytes of vertices take 16, 32 and 48 bytes of the buffer.
    const std::string groups =
        "<MESHGROUP Name=\"a\"><DATA Semantic=\"TEXCOORD\" Type=\"FLOAT3\" ElementCount=\"1\">1 2 3\n</DATA>"
        "<DATA Semantic=\"Indices\" IndexType=\"Index32\" IndexCount=\"2\">0 0\n</DATA></MESHGROUP>\n"
        "<MESHGROUP Name=\"b\"><DATA Semantic=\"POSITION\" Type=\"FLOAT4\" ElementCount=\"1\">4 5 6 1\n</DATA>"
        "<DATA Semantic=\"Indices\" IndexType=\"Index32\" IndexCount=\"3\">7 9 8\n</DATA></MESHGROUP>\n"
        "<MESHGROUP Name=\"c\"><DATA Semantic=\"TEXCOORD\" Type=\"FLOAT1\" ElementCount=\"9\">1 2 3 4 5 6 7 8 9\n</DATA>"
        "<DATA Semantic=\"Indices\" IndexType=\"Index32\" IndexCount=\"1\">4294967295\n</DATA></MESHGROUP>\n";
    const Conversion r = Convert("g.msh.xml", MeshXml(groups), "g.msh");
    ASSERT_EQ(r.run.exitCode, 0) << r.run.err;
    const Mesh m = ReadMesh(r.output);
    ASSERT_EQ(m.chunks.size(), 3u);
    EXPECT_EQ(m.vertexBuffer.size(), 16u + 32u + 48u);
    EXPECT_EQ(m.chunks[0].u32.at(8006), 0u);
    EXPECT_EQ(m.chunks[1].u32.at(8006), 16u);
    EXPECT_EQ(m.chunks[2].u32.at(8006), 48u);
    // Byte 16 + 8 is the third float of group b, the 6 of "4 5 6 1".
    EXPECT_EQ(Float(m.vertexBuffer, 16 + 8), 6.0f);
    // Group c starts at 48, and its ninth FLOAT1 sits at 48 + 32.
    EXPECT_EQ(Float(m.vertexBuffer, 48 + 32), 9.0f);
    // Bytes 12 to 15 are the padding after group a's three floats.
    EXPECT_EQ(m.vertexBuffer.substr(12, 4), std::string(4, '\0'));
    // Indices: contiguous, first index 0, 2, 5; lowest and span per group.
    EXPECT_EQ(m.chunks[1].u32.at(8009), 2u);
    EXPECT_EQ(m.chunks[2].u32.at(8009), 5u);
    // For group b's indices 7 9 8, the lowest is 7 and the span is 9 − 7 + 1 = 3. Group a's "0 0"
    // gives a span of 1.
    EXPECT_EQ(m.chunks[1].u32.at(8007), 7u);
    EXPECT_EQ(m.chunks[1].u32.at(8008), 3u);
    EXPECT_EQ(m.chunks[0].u32.at(8008), 1u);
    // A field value of 1 means Index32. A single Index16 mesh reads 0, as the schema test shows.
    EXPECT_EQ(m.indexType, 1u);
    EXPECT_EQ(m.chunks[2].u32.at(8004), 1u);
    // 8, 12 and 4 bytes of indices, each group padded as the vertices are: 16 + 16 + 16.
    ASSERT_EQ(m.indexBuffer.size(), 48u);
    // Unlike the vertices, the indices lie back to back: group a at 0, b at 8, c at 20. The
    // padding the groups earn (8 + 4 + 12 = 24 bytes) all follows at the end.
    EXPECT_EQ(At<uint32_t>(m.indexBuffer, 8), 7u);
    EXPECT_EQ(At<uint32_t>(m.indexBuffer, 20), 0xFFFFFFFFu);
    EXPECT_EQ(m.indexBuffer.substr(24), std::string(24, '\0'));
}

TEST(MeshPacking, BoundsAndRadiusOfThePositions)
{
    const std::string group =
        "<MESHGROUP Name=\"b\"><DATA Semantic=\"POSITION\" Type=\"FLOAT4\" ElementCount=\"4\">\n"
        "-1 2 3 1\n3 -2 1 1\n0 0 7 1\n1 1 1 1\n</DATA></MESHGROUP>\n";
    // Bounds are taken per component over the four positions, w included.
    const Conversion r = Convert("b.msh.xml", MeshXml(group), "b.msh");
    ASSERT_EQ(r.run.exitCode, 0) << r.run.err;
    const Mesh m = ReadMesh(r.output);
    ASSERT_EQ(m.chunks.size(), 1u);
    const Chunk& c = m.chunks[0];
    EXPECT_EQ(c.min.x, -1.0f);
    EXPECT_EQ(c.min.y, -2.0f);
    EXPECT_EQ(c.min.z, 1.0f);
    EXPECT_EQ(c.min.w, 1.0f);
    EXPECT_EQ(c.max.x, 3.0f);
    EXPECT_EQ(c.max.y, 2.0f);
    EXPECT_EQ(c.max.z, 7.0f);
    EXPECT_EQ(c.max.w, 1.0f);
    // The centre is the midpoint of min and max: ((−1 + 3)/2, (−2 + 2)/2, (1 + 7)/2) = (1, 0, 4).
    EXPECT_EQ(c.centre.x, 1.0f);
    EXPECT_EQ(c.centre.y, 0.0f);
    EXPECT_EQ(c.centre.z, 4.0f);
    EXPECT_EQ(c.centre.w, std::sqrt(17.0f)); // |(1,0,4) - (-1,-2,1)|
    EXPECT_FALSE(m.hasIndexBuffer); // no indices: no 8023
    // With no index data, the index span is 0.
    EXPECT_EQ(c.u32.at(8008), 0u);
}

TEST(MeshPacking, ColorAndHalfFloatsByHand)
{
    const std::string group =
        "<MESHGROUP Name=\"p\">"
        "<DATA Semantic=\"POSITION\" Type=\"FLOAT4\" ElementCount=\"2\">0 0 0 1 1 1 1 1\n</DATA>"
        "<DATA Semantic=\"COLOR\" Type=\"COLOR\" ElementCount=\"2\">255 128 64.9 32\n1 2 3 300\n</DATA>"
        "<DATA Semantic=\"TEXCOORD\" Type=\"FLOAT16_2\" ElementCount=\"2\">0.5 -2\n1.000732421875 65536\n</DATA>"
        "</MESHGROUP>\n";
    const Conversion r = Convert("c.msh.xml", MeshXml(group), "c.msh");
    ASSERT_EQ(r.run.exitCode, 0) << r.run.err;
    const Mesh m = ReadMesh(r.output);
    ASSERT_EQ(m.chunks.size(), 1u);
    // The vertex is 16 bytes of FLOAT4, 4 bytes of COLOR and 4 bytes of FLOAT16_2, giving 24.
    EXPECT_EQ(m.chunks[0].u32.at(8000), 24u);
    // Vertex 0: colour A R G B = 0x20 0xFF 0x80 0x40, halves 0x3800 0xC000.
    EXPECT_EQ(At<uint32_t>(m.vertexBuffer, 16), 0x20FF8040u);
    // 0.5 as a half is 0x3800 and −2 is 0xC000. They follow the colour at bytes 20 and 22 of the
    // vertex.
    EXPECT_EQ(At<uint16_t>(m.vertexBuffer, 20), 0x3800);
    EXPECT_EQ(At<uint16_t>(m.vertexBuffer, 22), 0xC000);
    // Vertex 1: alpha 300 keeps its low 8 bits (44); 1 + 2^-11 + 2^-12 truncates to 1.0;
    // 65536 is beyond the largest half and becomes it.
    EXPECT_EQ(At<uint32_t>(m.vertexBuffer, 24 + 16), 0x2C010203u);
    EXPECT_EQ(At<uint16_t>(m.vertexBuffer, 24 + 20), 0x3C00);
    // 0x7BFF is the largest finite half, 65504.
    EXPECT_EQ(At<uint16_t>(m.vertexBuffer, 24 + 22), 0x7BFF);
    const std::vector<uint32_t> types = {3, 4, 15};
    // Declaration entries follow the order of the DATA elements.
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(m.chunks[0].declaration[i].type, types[i]);
}

TEST(MeshPacking, SeparateInstancedStreamAndSemanticIndex)
{
    const std::string group =
        "<MESHGROUP Name=\"inst\">"
        "<DATA Semantic=\"POSITION\" Type=\"FLOAT4\" ElementCount=\"1\">1 2 3 1\n</DATA>"
        "<DATA Semantic=\"TEXCOORD\" Type=\"FLOAT2\" ElementCount=\"1\">0 1\n</DATA>"
        "<DATA Semantic=\"TEXCOORD\" Type=\"FLOAT4\" ElementCount=\"2\" Instance=\"0\" Frequency=\"1\">"
        "1 0 0 5 0 1 0 6\n</DATA>"
        "<DATA Semantic=\"Indices\" IndexType=\"Index16\" IndexCount=\"1\">0\n</DATA>"
        "</MESHGROUP>\n";
    // The TEXCOORD with an Instance attribute goes to a separate stream. The vertex keeps POSITION
    // (16 bytes) plus FLOAT2 (8 bytes), which is 24.
    const Conversion r = Convert("i.msh.xml", MeshXml(group), "i.msh");
    ASSERT_EQ(r.run.exitCode, 0) << r.run.err;
    const Mesh m = ReadMesh(r.output);
    ASSERT_EQ(m.chunks.size(), 1u);
    const Chunk& c = m.chunks[0];
    EXPECT_EQ(c.u32.at(8000), 24u); // the instanced stream is not in the vertex
    ASSERT_EQ(c.streams.size(), 1u);
    EXPECT_EQ(c.streams[0].elementSize, 16u);
    EXPECT_EQ(c.streams[0].elementCount, 2u);
    EXPECT_EQ(c.streams[0].frequency, 1u);
    EXPECT_EQ(c.streams[0].instanced, 1u); // present: whatever its value
    EXPECT_EQ(c.streams[0].looping, 0u);
    ASSERT_EQ(c.streams[0].bytes.size(), 32u);
    // Byte 28 is the last float of the second 16-byte element, the 6 of "0 1 0 6".
    EXPECT_EQ(Float(c.streams[0].bytes, 28), 6.0f);
    ASSERT_EQ(c.declaration.size(), 4u);
    // The instanced element is declared in stream 1 at offset 0 of its own element.
    EXPECT_EQ(c.declaration[2].stream, 1);
    EXPECT_EQ(c.declaration[2].offset, 0);
    EXPECT_EQ(c.declaration[1].semanticIndex, 0u);
    // The second TEXCOORD in the group gets semantic index 1, the first keeps 0.
    EXPECT_EQ(c.declaration[2].semanticIndex, 1u);
    EXPECT_EQ(c.declaration[3].stream, -1);
    EXPECT_EQ(c.u32.at(8034), 0u);
    // Because the group also has per-vertex data, both the group field 8034 and the mesh-wide
    // instanced flag stay 0.
    EXPECT_EQ(m.instanced, 0u);
}

TEST(MeshPacking, WhollyInstancedGroup)
{
    const std::string group =
        "<MESHGROUP Name=\"all\">"
        "<DATA Semantic=\"POSITION\" Type=\"FLOAT4\" ElementCount=\"2\" Instance=\"1\">1 2 3 1 4 5 6 1\n</DATA>"
        "<DATA Semantic=\"COLOR\" Type=\"UBYTE4\" ElementCount=\"3\" Instance=\"1\">1 2 3 4\n</DATA>"
        "</MESHGROUP>\n";
    // Here every DATA carries Instance, so nothing goes to a separate stream: the data stays in
    // the vertex buffer and the mesh is marked instanced.
    const Conversion r = Convert("w.msh.xml", MeshXml(group), "w.msh");
    ASSERT_EQ(r.run.exitCode, 0) << r.run.err;
    const Mesh m = ReadMesh(r.output);
    ASSERT_EQ(m.chunks.size(), 1u);
    EXPECT_EQ(m.instanced, 1u);
    // 8034 reads 3, the COLOR stream's ElementCount, while POSITION declares 2.
    EXPECT_EQ(m.chunks[0].u32.at(8034), 3u);
    // 16 bytes of FLOAT4 plus 4 bytes of UBYTE4.
    EXPECT_EQ(m.chunks[0].u32.at(8000), 20u);
    EXPECT_TRUE(m.chunks[0].streams.empty());
    // UBYTE4 stores its four values as bytes in order, unlike COLOR's ARGB word, so "1 2 3 4"
    // reads 0x04030201 little-endian at vertex offset 16.
    EXPECT_EQ(At<uint32_t>(m.vertexBuffer, 16), 0x04030201u);
    // Byte 36 is 20 + 16, the colour of the second vertex.
    EXPECT_EQ(At<uint32_t>(m.vertexBuffer, 36), 0u); // second colour missing: zero
}

TEST(MeshSchema, Utf16InputGivesTheSameFile)
{
    std::string xml = MeshXml(kTriangle);
    // The declared encoding is switched to match. The bytes are then widened with a zero after
    // each one behind an FF FE mark, which is little-endian UTF-16 for ASCII text.
    xml.replace(xml.find("utf-8"), 5, "utf-16");
    std::string utf16 = "\xFF\xFE";
    for (char c : xml) {
        utf16.push_back(c);
        utf16.push_back('\0');
    }
    const Conversion a = Convert("t.msh.xml", MeshXml(kTriangle), "t.msh");
    const Conversion b = Convert("t.msh.xml", utf16, "t.msh");
    ASSERT_EQ(b.run.exitCode, 0) << b.run.err;
    EXPECT_EQ(a.output, b.output);
}

TEST(MeshByteOrder, Ps3TypedFieldsBigEndianBuffersLittleEndian)
{
    const Conversion pc = Convert("t.msh.xml", MeshXml(kTriangle), "t.msh", "pc");
    const Conversion ps3 = Convert("t.msh.xml", MeshXml(kTriangle), "t.msh", "ps3");
    ASSERT_EQ(ps3.run.exitCode, 0) << ps3.run.err;
    // The sizes are equal because only the byte order of typed fields changes between the two
    // files.
    ASSERT_EQ(pc.output.size(), ps3.output.size());
    EXPECT_EQ(ps3.output.substr(8, 4), "PS3 ");
    // The count of 5, written big-endian and read on a little-endian machine, shows as 0x05000000.
    EXPECT_EQ(At<uint32_t>(ps3.output, 20), 0x05000000u); // struct count, big-endian
    // Back to the machine's order, the PS3 file is the PC file with another platform code.
    std::string back = ps3.output;
    // The typed fields are swapped back in place, and a false return fails the test. Once the
    // platform code is restored, nothing else may differ from the PC file.
    ASSERT_TRUE(GFFWriter::ConvertFromBigEndian(reinterpret_cast<uint8_t*>(back.data()), static_cast<uint32_t>(back.size())));
    back.replace(8, 4, "PC  ");
    EXPECT_EQ(back, pc.output);
    // The buffers are byte lists: the same bytes in both files, little-endian floats.
    const Mesh m = ReadMesh(pc.output);
    // The PC vertex buffer appears byte for byte inside the PS3 file. Byte 16 of it is the second
    // vertex's x, 1.0 from "1 0 0 1".
    const size_t at = ps3.output.find(m.vertexBuffer);
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(Float(ps3.output, at + 16), 1.0f);
    EXPECT_NE(ps3.output.find(m.indexBuffer), std::string::npos);
    // Field 8032 of a 32-bit mesh reads 1 in big-endian order.
    const std::string groups32 =
        "<MESHGROUP Name=\"g\"><DATA Semantic=\"POSITION\" Type=\"FLOAT4\" ElementCount=\"1\">0 0 0 1\n</DATA>"
        "<DATA Semantic=\"Indices\" IndexType=\"Index32\" IndexCount=\"1\">0\n</DATA></MESHGROUP>";
    const Conversion big = Convert("m.msh.xml", MeshXml(groups32), "m.msh", "ps3");
    std::string swapped = big.output;
    // ReadMesh expects the machine's order, so the PS3 file is swapped before reading.
    ASSERT_TRUE(GFFWriter::ConvertFromBigEndian(reinterpret_cast<uint8_t*>(swapped.data()), static_cast<uint32_t>(swapped.size())));
    // An Index32 mesh reads indexType 1 once swapped back.
    EXPECT_EQ(ReadMesh(swapped).indexType, 1u);
}

TEST(MeshBadInput, MessagesAndResults)
{
    struct Case {
        const char* name;
        std::string xml;
        int exitCode;
        bool written;
        const char* err;        // standard error after the "Processing" line
        const char* logPiece;   // a line the log must hold ("" for none)
    };
    // Parse failures exit with 1 and write nothing. The empty-group cases still exit 0 and write a
    // file, with the error only in the log. A missing mesh element fails at writing instead.
    const Case cases[] = {
        {"malformed", "<MODELMESHDATA><MESHGROUP></MODELMESHDATA>", 1, false,
         "Failed to Parse file [IN]\nFailed to process file [IN]\n", "XMLParser"},
        {"empty file", "", 1, false, "Failed to Parse file [IN]\nFailed to process file [IN]\n", ""},
        {"no groups", MeshXml(""), 0, true, "", "MeshBuilderXML2(349): ERROR: No mesh groups in msh file [mesh]"},
        {"group without streams", MeshXml("<MESHGROUP Name=\"g\"/>"), 0, true, "",
         "ERROR: Invalid mesh group g"},
        {"empty stream",
         MeshXml("<MESHGROUP Name=\"g\"><DATA Semantic=\"POSITION\" Type=\"FLOAT4\" ElementCount=\"0\"/></MESHGROUP>"),
         0, true, "", "StreamDataXMLBuilder(187): ERROR: Empty Stream in MeshChunk"},
        {"mismatched end tag", "<root><MODELMESHDATA Name=\"m\"><MESHGROUP/></MODELMESHDATA2></root>", 1, false,
         "Failed to Parse file [IN]\nFailed to process file [IN]\n", ""},
        {"no mesh element", "<root><Other/></root>", 1, false, "Failed to write out file [*",
         "MeshBuilderXML2(432): ERROR: GFF was not ready for '"},
        {"unknown element", MeshXml("<Extra/>" + kTriangle + "<Meta><MESHGROUP/>junk</Meta>"), 0, true, "",
         "MeshBuilderXML2(197): ERROR: Unrecognized tag [Extra]: ignoring"},
    };
    for (const Case& c : cases) {
        const Conversion r = Convert("in.msh.xml", c.xml, "in.msh");
        // The run's own lines; the diagnostics of the input are checked through the log piece.
        std::string err = c.err;
        // "IN" stands for the input path. The path is cut from standard output between character
        // 12 (just after "Processing [") and the first ']'.
        for (size_t p; (p = err.find("IN")) != std::string::npos;) err.replace(p, 2, r.run.out.substr(12, r.run.out.find(']') - 12));
        EXPECT_EQ(r.run.exitCode, c.exitCode) << c.name;
        EXPECT_EQ(r.written, c.written) << c.name;
        const std::string input = r.run.out.substr(12, r.run.out.find(']') - 12);
        // Diagnostic lines about the input are dropped, leaving only the run's own result lines to
        // compare.
        const std::string runLines = TestSupport::WithoutDiagnosticLines(r.run.err, input);
        // A trailing '*' turns the expected text into a prefix. rfind(prefix, 0) == 0 holds only
        // when the run lines start with it.
        if (!err.empty() && err.back() == '*') EXPECT_EQ(runLines.rfind(err.substr(0, err.size() - 1), 0), 0u) << c.name << r.run.err;
        else EXPECT_EQ(runLines, err) << c.name;
        // An empty logPiece is found at position 0, so such cases put no demand on the log.
        EXPECT_NE(r.log.find(c.logPiece), std::string::npos) << c.name << "\n" << r.log;
    }
}

TEST(MeshBadInput, OutputThatCannotBeCreated)
{
    TestSupport::TempDir dir;
    ASSERT_TRUE(TestSupport::WriteFile(dir / "in.msh.xml", MeshXml(kTriangle)));
    // A plain file named "blocked" stands where the output folder must be made, so opening
    // blocked/sub/in.msh fails.
    ASSERT_TRUE(TestSupport::WriteFile(dir / "blocked", "a file where the output folder should be"));
    const std::string log = dir / "log.txt";
    // ASSETPROC_LOG points the run's log at a file in the temporary folder, which is read back
    // below.
    const TestSupport::ProcessResult r = TestSupport::RunAssetProc(
        {"-outdir", dir / "blocked/sub", "mmdtogff", dir / "in.msh.xml"}, "", {"ASSETPROC_LOG=" + log});
    EXPECT_EQ(r.exitCode, 1);
    const std::string output = dir / "blocked/sub/in.msh";
    EXPECT_EQ(TestSupport::WithoutDiagnosticLines(r.err, dir / "in.msh.xml"),
              "Failed to write out file [" + output + "]\nFailed to process file [" + dir / "in.msh.xml" + "]\n");
    // Why, on screen: the system's error with its text.
    EXPECT_NE(r.err.find(dir / "in.msh.xml" + ": error: Can't open output file '" + output + "' for writing!\n"),
              std::string::npos) << r.err;
    // The same reason appears in the log as an ERROR line, without the path prefix used on screen.
    EXPECT_NE(TestSupport::ReadFileOr(log).find("ERROR: Can't open output file '" + output + "' for writing!"),
              std::string::npos);
}

TEST(MeshBadInput, CountsAndTextThatDisagree)
{
    const std::string groups =
        "<MESHGROUP Name=\"g\">"
        // Three declared, two given: the third vertex is zero.
        "<DATA Semantic=\"POSITION\" Type=\"FLOAT4\" ElementCount=\"3\">1 2 3 1 4 5 6 1\n</DATA>"
        // One declared, three given: one stored. Seven floats for FLOAT2: the odd one is dropped.
        "<DATA Semantic=\"TEXCOORD\" Type=\"FLOAT2\" ElementCount=\"1\">9 8 7 6 5 4 3\n</DATA>"
        // Text that is not numbers reads as separators.
        "<DATA Semantic=\"NORMAL\" Type=\"FLOAT1\" ElementCount=\"3\">x1y,z2 nan\n</DATA>"
        // Two indices declared, four given; one declared beyond the text is zero.
        "<DATA Semantic=\"Indices\" IndexType=\"Index16\" IndexCount=\"2\">-5,abc 6 7 8</DATA>"
        "</MESHGROUP>\n";
    const Conversion r = Convert("n.msh.xml", MeshXml(groups), "n.msh");
    ASSERT_EQ(r.run.exitCode, 0) << r.run.err;
    // Dropped data is reported as a warning on standard error, never on standard output.
    EXPECT_EQ(r.run.out.find("Incorrect num of floats"), std::string::npos) << r.run.out;
    EXPECT_NE(r.run.err.find(": warning: Incorrect num of floats in input buffer!\n"), std::string::npos) << r.run.err;
    EXPECT_NE(r.log.find("WARNING: Incorrect num of floats in input buffer!"), std::string::npos);
    const Mesh m = ReadMesh(r.output);
    ASSERT_EQ(m.chunks.size(), 1u);
    const Chunk& c = m.chunks[0];
    EXPECT_EQ(c.u32.at(8001), 3u);
    // 28 = POSITION 16 + TEXCOORD 8 + NORMAL 4. Per vertex, the texture coordinate sits at byte 16
    // and the normal at byte 24.
    EXPECT_EQ(c.u32.at(8000), 28u);
    EXPECT_EQ(Float(m.vertexBuffer, 28 + 0), 4.0f);
    EXPECT_EQ(Float(m.vertexBuffer, 28 + 16), 0.0f); // the texture coordinate stored only once
    EXPECT_EQ(Float(m.vertexBuffer, 16), 9.0f);
    EXPECT_EQ(Float(m.vertexBuffer, 20), 8.0f);
    EXPECT_EQ(m.vertexBuffer.substr(56, 28), std::string(28, '\0')); // vertex 3: nothing invented
    // "x1y,z2 nan" yields normals 1 and 2. The "nan" token gives no value, so the third normal
    // stays 0.
    EXPECT_EQ(Float(m.vertexBuffer, 24), 1.0f);
    EXPECT_EQ(Float(m.vertexBuffer, 28 + 24), 2.0f);
    // The minus sign is not kept: "-5" stores 5, then "abc" is skipped and 6 is stored. The 7 and
    // 8 beyond the declared two are dropped.
    EXPECT_EQ(Hex(m.indexBuffer.substr(0, 4)), "05000600");
    EXPECT_EQ(c.u32.at(8007), 5u);
    // The lowest index is 5, and the span is 6 − 5 + 1 = 2.
    EXPECT_EQ(c.u32.at(8008), 2u);
}

TEST(MeshBadInput, AssertionsEndTheRunWithoutAnOutputFile)
{
    const std::string position = "<DATA Semantic=\"POSITION\" Type=\"FLOAT4\" ElementCount=\"1\">0 0 0 1\n</DATA>";
    const std::string index16 = "<DATA Semantic=\"Indices\" IndexType=\"Index16\" IndexCount=\"1\">0\n</DATA>";
    const std::string index32 = "<DATA Semantic=\"Indices\" IndexType=\"Index32\" IndexCount=\"1\">0\n</DATA>";
    struct Case {
        const char* name;
        std::string xml;
        const char* assertion;
    };
    // Each case trips an assertion in the builder: a duplicate index stream, an unsupported or
    // unknown type, index formats that differ between groups, a misplaced or nested element, or an
    // index format it rejects.
    const Case cases[] = {
        {"second index stream", MeshXml("<MESHGROUP>" + position + index16 + index16 + "</MESHGROUP>"),
         "Should not have seen indices at this point"},
        {"POSITION not FLOAT4",
         MeshXml("<MESHGROUP><DATA Semantic=\"POSITION\" Type=\"FLOAT3\" ElementCount=\"1\">0 0 0\n</DATA></MESHGROUP>"),
         "Unsupported type"},
        {"USHORT2N", MeshXml("<MESHGROUP>" + position +
                             "<DATA Semantic=\"TEXCOORD\" Type=\"USHORT2N\" ElementCount=\"1\">1 2</DATA></MESHGROUP>"),
         "Unknown type"},
        {"mismatched index formats",
         MeshXml("<MESHGROUP>" + position + index16 + "</MESHGROUP><MESHGROUP>" + position + index32 + "</MESHGROUP>"),
         "Index formats must identical for all data in the Mesh class"},
        {"DATA outside MESHGROUP", "<DATA Semantic=\"POSITION\"/>", "Current object should not be empty!"},
        {"nested MODELMESHDATA", "<MODELMESHDATA><MODELMESHDATA/></MODELMESHDATA>", "Current object should be empty!"},
        {"bad index format",
         MeshXml("<MESHGROUP>" + position + "<DATA Semantic=\"Indices\" IndexType=\"Index8\" IndexCount=\"1\">0</DATA></MESHGROUP>"),
         "Bad index format"},
        {"stream under the mesh", MeshXml(position), "Major error - parent is not a mesh group helper"},
    };
    for (const Case& c : cases) {
        const Conversion r = Convert("in.msh.xml", c.xml, "in.msh");
        EXPECT_EQ(r.run.exitCode, 1) << c.name;
        EXPECT_FALSE(r.written) << c.name;
        // The assertion ends the process: its message is the one line on standard error.
        const std::string input = r.run.out.substr(12, r.run.out.find(']') - 12);
        // Once the input's diagnostic lines are removed nothing is left, not even the "Failed to
        // process" line that ordinary failures print.
        EXPECT_EQ(TestSupport::WithoutDiagnosticLines(r.run.err, input), "") << c.name;
        // The assertion text reaches standard error as an ": error: " diagnostic and is also
        // written to the log.
        EXPECT_NE(r.run.err.find(std::string(": error: ") + c.assertion), std::string::npos) << c.name << "\n" << r.run.err;
        EXPECT_NE(r.log.find(c.assertion), std::string::npos) << c.name << "\n" << r.log;
    }
}

TEST(MeshExamples, SamplesConvert)
{
    TestSupport::TempDir dir;
    // This runs the real processor command, mmdtogff, on the sample shipped with the sources,
    // rather than on text built in the test.
    const TestSupport::ProcessResult r = TestSupport::RunAssetProc(
        {"-outdir", dir.Path(), "mmdtogff", TestSupport::SourcePath("examples/two_groups.msh.xml")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::string bytes;
    ASSERT_TRUE(TestSupport::ReadFile(dir / "two_groups.msh", bytes));
    const Mesh m = ReadMesh(bytes);
    ASSERT_EQ(m.chunks.size(), 2u);
    EXPECT_EQ(m.chunks[1].streams.size(), 1u);
    // The second group of the sample holds the instanced stream, and its instanced field reads 1.
    EXPECT_EQ(m.chunks[1].streams[0].instanced, 1u);
}
