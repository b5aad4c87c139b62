// The mesh builder with its stream text scanned on a second thread gives what it gives on one
// thread: the same file bytes and the same log lines in the same order, for documents whose
// text crosses the hand-over's chunks and the tokenizer's blocks, with bad tokens, refused
// streams, tokenizer errors and documents cut in the middle of a list. The same holds when the
// conversion's own parser reads them (a UTF-8 document through Expat's 8-bit build, whose text
// goes to the thread in 8 bits), against the 16-bit tokenizer on one thread.
// The test support reads files through the GFF reader, whose header goes before the geometry
// types (both name Vector3f).
#include "MeshTestSupport.h"

#include "processors/mesh/MeshBuilderXML2.h"

#include "LogCapture.h"
#include "gff/GFFFormat.h"
#include "xml/XMLParser.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

struct Outcome {
    bool parsed = false;
    bool generated = false;
    std::string file;
    std::vector<std::string> log; // as written, with the sources' line numbers
};

Geometry::ScanThreadSettings OneThread()
{
    Geometry::ScanThreadSettings s;
    s.minimumInput = UINT64_MAX;
    return s;
}

Geometry::ScanThreadSettings Threaded(size_t chunkCharacters, unsigned chunks)
{
    Geometry::ScanThreadSettings s;
    s.minimumInput = 0;
    s.chunkCharacters = chunkCharacters;
    s.chunks = chunks;
    return s;
}

enum class Tokenizer { Wide, Block };

// The document parsed as the conversion parses it (read a block at a time into the
// tokenizer's buffer), then the file made for the platform. `tokenizer`: the 16-bit one, or the
// conversion's own block parser.
Outcome Convert(const std::string& doc, const Geometry::ScanThreadSettings& settings, uint32_t blockSize, uint32_t platform,
                Tokenizer tokenizer = Tokenizer::Wide)
{
    Outcome r;
    TestSupport::LogLines log;
    {
        const uint32_t size = static_cast<uint32_t>(doc.size());
        std::unique_ptr<XMLParser2::IXMLParser> parser(tokenizer == Tokenizer::Block
                                                           ? XMLParser2::CreateBlockXMLParser()
                                                           : XMLParser2::CreateXMLParser(nullptr, size));
        EXPECT_TRUE(parser);
        if (!parser) return r;
        GraphicsStructures::MeshBuilderXML2 builder(parser.get(), nullptr);
        builder.SetScanThreadSettings(settings);
        builder.SetInputSize(size);
        size_t at = 0;
        bool readFailed = false;
        r.parsed = parser->ParseInBlocks(
            size,
            [&](void* room, uint32_t bytes) {
                std::memcpy(room, doc.data() + at, bytes);
                at += bytes;
                return true;
            },
            readFailed, blockSize);
        if (r.parsed) {
            GFFWriter::Output out;
            r.generated = builder.GenerateOutput(platform, VxString(u"x.msh"), out);
            if (r.generated) r.file.assign(reinterpret_cast<const char*>(out.data), out.size);
        }
    }
    r.log = log.lines;
    return r;
}

// Threaded against one thread for every chunk shape, block size and platform.
void ExpectSameAsOneThread(const std::string& doc)
{
    struct Shape {
        size_t chunkCharacters;
        unsigned chunks;
    };
    const Shape shapes[] = {{1, 1}, {7, 2}, {64, 3}, {128 * 1024, 4}};
    for (uint32_t blockSize : {16u, 61u, 4096u}) {
        for (uint32_t platform : {GFF::kPlatformPC, GFF::kPlatformX360}) {
            const Outcome expected = Convert(doc, OneThread(), blockSize, platform);
            for (const Shape& s : shapes) {
                SCOPED_TRACE(testing::Message() << "block " << blockSize << ", platform " << platform << ", chunk "
                                                << s.chunkCharacters << " x" << s.chunks);
                for (const Tokenizer tokenizer : {Tokenizer::Wide, Tokenizer::Block}) {
                    const Outcome got = Convert(doc, Threaded(s.chunkCharacters, s.chunks), blockSize, platform, tokenizer);
                    EXPECT_EQ(got.parsed, expected.parsed);
                    EXPECT_EQ(got.generated, expected.generated);
                    EXPECT_TRUE(got.file == expected.file);
                    EXPECT_EQ(got.log, expected.log);
                }
            }
        }
    }
}

// A group of `vertices` vertices (positions, normals, texture coordinates, a packed colour
// stream between them) and its triangle list; `positionsExtra` goes in the middle of the
// position text, `indicesExtra` in the middle of the index text.
std::string Group(const std::string& name, int vertices, const std::string& indexType,
                  const std::string& positionsExtra = "", const std::string& indicesExtra = "")
{
    std::string g = "  <MESHGROUP Name=\"" + name + "\">\n";
    g += "    <DATA Semantic=\"POSITION\" Type=\"FLOAT4\" ElementCount=\"" + std::to_string(vertices) + "\">\n";
    for (int v = 0; v < vertices; ++v) {
        g += "      " + std::to_string(v) + ".25 -" + std::to_string(v * 3) + ".5 1e-1 1.0\n";
        if (v == vertices / 2) g += positionsExtra;
    }
    g += "    </DATA>\n    <DATA Semantic=\"COLOR\" Type=\"COLOR\" ElementCount=\"" + std::to_string(vertices) + "\">\n";
    for (int v = 0; v < vertices; ++v) g += "      255 " + std::to_string(v % 256) + " 0 255\n";
    g += "    </DATA>\n    <DATA Semantic=\"NORMAL\" Type=\"FLOAT3\" ElementCount=\"" + std::to_string(vertices) + "\">";
    for (int v = 0; v < vertices; ++v) g += "0 1 -0." + std::to_string(v % 10) + " ";
    g += "</DATA>\n    <DATA Semantic=\"TEXCOORD\" Type=\"FLOAT2\" ElementCount=\"" + std::to_string(vertices) + "\">\n";
    for (int v = 0; v < vertices; ++v) g += "      0." + std::to_string(v) + " 1.5\n";
    const int triangles = vertices - 2;
    g += "    </DATA>\n    <DATA Semantic=\"Indices\" IndexType=\"" + indexType + "\" IndexCount=\"" +
         std::to_string(3 * triangles) + "\" PrimitiveType=\"TRIANGLES\">\n";
    for (int t = 0; t < triangles; ++t) {
        g += "      " + std::to_string(t) + " " + std::to_string(t + 1) + " " + std::to_string(t + 2) + "\n";
        if (t == triangles / 2) g += indicesExtra;
    }
    g += "    </DATA>\n  </MESHGROUP>\n";
    return g;
}

std::string Mesh(const std::string& groups)
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<MODELMESHDATA Name=\"handover\" Version=\"1\">\n" + groups +
           "</MODELMESHDATA>\n";
}

} // namespace

TEST(MeshScanThread, ValuesOfATextSplitAcrossChunksByHand)
{
    // Chunks of three characters: every number below crosses a chunk end somewhere.
    const std::string doc = Mesh("  <MESHGROUP Name=\"g\">\n"
                                 "    <DATA Semantic=\"POSITION\" Type=\"FLOAT4\" ElementCount=\"2\">"
                                 "1 -2.5 300 4\n0.125 6e1 -7 8</DATA>\n"
                                 "    <DATA Semantic=\"Indices\" IndexType=\"Index32\" IndexCount=\"3\" "
                                 "PrimitiveType=\"TRIANGLES\">1 0\n65537</DATA>\n"
                                 "  </MESHGROUP>\n");
    const Outcome r = Convert(doc, Threaded(3, 2), 16, GFF::kPlatformPC);
    ASSERT_TRUE(r.parsed);
    ASSERT_TRUE(r.generated);
    const MeshTest::Mesh m = MeshTest::ReadMesh(r.file);
    const float positions[] = {1, -2.5f, 300, 4, 0.125f, 60, -7, 8};
    ASSERT_GE(m.vertexBuffer.size(), sizeof positions);
    for (size_t i = 0; i < 8; ++i) EXPECT_EQ(MeshTest::At<float>(m.vertexBuffer, 4 * i), positions[i]) << i;
    const uint32_t indices[] = {1, 0, 65537};
    ASSERT_GE(m.indexBuffer.size(), sizeof indices);
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(MeshTest::At<uint32_t>(m.indexBuffer, 4 * i), indices[i]) << i;
}

TEST(MeshScanThread, SameBytesAndLogAsOneThread)
{
    struct Case {
        const char* what;
        std::string doc;
        const char* logged; // a line the case is about, on either path
    };
    const Case cases[] = {
        {"several groups",
         Mesh(Group("a", 40, "Index32") + Group("b", 25, "Index32") + Group("c", 3, "Index32")), ""},
        {"16-bit indices", Mesh(Group("a", 30, "Index16") + Group("b", 12, "Index16")), ""},
        // Bad tokens in the middle of long lists: a float count that does not divide (a
        // warning at the end tag), tokens the number reader reads as it can.
        {"bad tokens", Mesh(Group("a", 40, "Index32", "  1.2.3 x -- 7e 1e400\n", " 4a5 -6 x\n") +
                            Group("b", 20, "Index32", "  nan 0x10 +3\n")),
         "Incorrect num of floats"},
        // A stream declaring far more than its text: refused at its end tag.
        {"refused stream", Mesh(Group("a", 20, "Index32") +
                                "  <MESHGROUP Name=\"big\"><DATA Semantic=\"POSITION\" Type=\"FLOAT4\" "
                                "ElementCount=\"100000\">1 2 3 4</DATA></MESHGROUP>\n" +
                                Group("b", 10, "Index32")),
         "refused"},
        // The tokenizer stops in the middle of a list: its error, then nothing more.
        {"tokenizer error mid-list", Mesh(Group("a", 30, "Index32", "  1 2 &undefined; 3\n") + Group("b", 10, "Index32")),
         "undefined entity"},
        {"bad character mid-list", Mesh(Group("a", 30, "Index32", "", "  5 < 6\n")), "not well-formed"},
        // Text beyond ASCII, references and a CDATA section inside lists: 16-bit text between
        // the 8-bit runs on their way to the thread.
        {"wide characters and references mid-list",
         Mesh(Group("a", 50, "Index32", "  2\xC2\xA0" "3 \xC3\xA9 4&#x20;5&amp;6 <![CDATA[7 8]]>\n",
                    "  9\xE2\x80\x83" "10 &#65;11\n")),
         "Incorrect num of floats"},
        // A stream's text is measured in characters, not in the bytes of its UTF-8: 2000 em
        // spaces (6000 bytes) and 9 more characters describe at most 4 * 2009 + 4096 = 12132
        // bytes, fewer than the 16000 of 1000 FLOAT4 elements.
        {"text of three-byte characters measured in characters",
         Mesh(Group("a", 10, "Index32") +
              "  <MESHGROUP Name=\"wide\"><DATA Semantic=\"POSITION\" Type=\"FLOAT4\" ElementCount=\"1000\">1 2 3 4\n" +
              [] {
                  std::string em;
                  for (int i = 0; i < 2000; ++i) em += "\xE2\x80\x83";
                  return em;
              }() +
              "\n</DATA></MESHGROUP>\n"),
         "Stream declares 16000 bytes, more than its text of 2009 characters can describe (at most 12132): refused"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome oneThread = Convert(c.doc, OneThread(), 4096, GFF::kPlatformPC);
        if (*c.logged) {
            std::string all;
            for (const std::string& line : oneThread.log) all += line;
            EXPECT_NE(all.find(c.logged), std::string::npos) << all;
        } else {
            EXPECT_TRUE(oneThread.generated);
            EXPECT_TRUE(oneThread.log.empty());
        }
        ExpectSameAsOneThread(c.doc);
    }
}

TEST(MeshScanThread, DocumentCutAnywhereGivesTheSameLog)
{
    // Every cut of a small document, most of them in the middle of a list: the unfinished
    // stream is let go of, the thread joined, and the log is the one-thread log.
    const std::string doc = Mesh(Group("a", 6, "Index16") + Group("b", 4, "Index16"));
    TestSupport::LogLines quiet;
    for (size_t length = 0; length <= doc.size(); length += 7) {
        SCOPED_TRACE(length);
        const std::string cut = doc.substr(0, length);
        const Outcome expected = Convert(cut, OneThread(), 16, GFF::kPlatformPC);
        for (const Tokenizer tokenizer : {Tokenizer::Wide, Tokenizer::Block}) {
            const Outcome got = Convert(cut, Threaded(5, 2), 16, GFF::kPlatformPC, tokenizer);
            EXPECT_EQ(got.parsed, expected.parsed);
            EXPECT_TRUE(got.file == expected.file);
            EXPECT_EQ(got.log, expected.log);
        }
    }
}
