// The stream and mesh-group builders driven from code and as node builders, as a model
// hierarchy's cloth uses them.
#include "processors/mesh/MeshBuilderXML2.h"
#include "processors/mesh/MeshChunkXMLBuilder.h"
#include "processors/mesh/MeshStreamDataXMLBuilder.h"

#include "geometry/StreamKeywords.h"
#include "LogCapture.h"
#include "TestSupport.h"
#include "xml/XMLNodeParser.h"
#include "xml/XMLParser.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

using namespace Geometry;
using namespace GraphicsStructures;

namespace {

template <typename T>
T At(const Geometry::ByteBuffer& b, size_t offset)
{
    T v{};
    if (offset + sizeof(T) <= b.Size()) std::memcpy(&v, b.Data() + offset, sizeof(T));
    return v;
}

} // namespace

TEST(MeshStreamBuilder, AttributesOfAMeshFile)
{
    const char16_t* attributes[] = {u"semantic", u"texcoord", u"TYPE", u"float2", u"ElementCount", u" 010x",
                                    u"Looping",  u"0",        u"Frequency", u"",   nullptr};
    StreamDataXMLBuilder s;
    s.SetAttributeList(attributes);
    const StreamData& d = s.GetStream();
    EXPECT_EQ(d.kind, kKindVertex);
    EXPECT_EQ(d.semantic, kSemanticTexCoord);
    EXPECT_EQ(d.type, kTypeFloat2);
    EXPECT_EQ(d.elementCount, 10u); // decimal: a leading 0 is not octal
    EXPECT_TRUE(d.isLooping);       // present, whatever the value
    EXPECT_FALSE(d.isInstanced);
    EXPECT_EQ(d.frequency, 1u);

    const char16_t* index[] = {u"Semantic", u"INDICES", u"IndexType", u"index32", u"IndexCount", u"0x10",
                               u"PrimitiveType", u"points", nullptr};
    StreamDataXMLBuilder i;
    i.SetAttributeList(index);
    EXPECT_EQ(i.GetStream().kind, kKindIndex);
    EXPECT_EQ(i.GetStream().indexType, kIndex32);
    EXPECT_EQ(i.GetStream().indexCount, 0u); // "0x10" reads 0 in base 10
    EXPECT_EQ(i.GetStream().primitiveType, -1); // unknown, without a message
    EXPECT_EQ(ReadDecimalAttribute(u"99999999999"), INT32_MAX);
    EXPECT_EQ(ReadDecimalAttribute(u"-7"), -7);
}

TEST(MeshStreamBuilder, CodeDrivenGroupLikeACloth)
{
    MeshChunkXMLBuilder group;
    group.SetName(VxString(u"cloth"));
    auto* positions = new StreamDataXMLBuilder();
    positions->SetVertexData(kSemanticPosition, kTypeFloat4, 3, false, false, 1);
    positions->AppendText(VxString(u"0 0 0 1 1 0 0 1 0 1 0 1")); // normalised text: no line feed at the end
    ASSERT_TRUE(positions->Finish());
    group.AddStream(positions);
    auto* indices = new StreamDataXMLBuilder();
    indices->SetIndexData(kIndex16, 3, 0);
    indices->AppendText("2 1 0", 5);
    ASSERT_TRUE(indices->Finish());
    group.AddStream(indices);
    auto* empty = new StreamDataXMLBuilder();
    empty->SetVertexData(kSemanticNormal, kTypeFloat3, 0, false, false, 1);
    EXPECT_FALSE(empty->Finish());
    delete empty;
    ASSERT_TRUE(group.Finish());
    std::unique_ptr<MeshChunk> chunk = group.TakeChunk();
    EXPECT_EQ(chunk->name, VxString(u"cloth"));
    EXPECT_EQ(chunk->vertexStride, 16u);
    EXPECT_EQ(chunk->vertexCount, 3u);
    EXPECT_EQ(chunk->indexCount, 3u);
    ASSERT_EQ(chunk->vertexBytes.Size(), 48u);
    EXPECT_EQ(At<float>(chunk->vertexBytes, 36), 1.0f); // the last value counts
    EXPECT_EQ(At<float>(chunk->vertexBytes, 44), 1.0f);
    EXPECT_EQ(At<uint16_t>(chunk->indexBytes, 0), 2);
    EXPECT_EQ(chunk->declaration.Size(), 2u);
    EXPECT_EQ(chunk->declaration[1].stream, -1);
}

TEST(MeshStreamBuilder, AsNodeBuildersUnderTheNodeParser)
{
    // A mesh group element read by the node-builder parser: DATA children become streams.
    const std::string xml = "<MESHGROUP Name=\"n\"><DATA Semantic=\"POSITION\" Type=\"FLOAT4\" ElementCount=\"2\">"
                            "1 2 3 1\n4 5 6 1\n</DATA><Other/></MESHGROUP>";
    MeshChunkXMLBuilder root;
    {
        XMLParser3000::XMLNodeParser parser;
        // The root stands in for the group; the group element itself is a child of it, so
        // feed the group's streams through a wrapper that hands every DATA to `root`.
        struct Wrapper : XMLParser3000::XMLNodeBuilder {
            MeshChunkXMLBuilder* group;
            XMLParser3000::XMLNodeBuilder* CreateChild(const char16_t* name, const AttributeMap& a) override
            {
                if (VxString::EqualsNoCaseAscii(name, u"MESHGROUP")) {
                    group->SetAttributes(a);
                    return group;
                }
                return nullptr;
            }
            bool AddChild(const char16_t*, XMLParser3000::XMLNodeBuilder*, bool* deleteChild) override
            {
                *deleteChild = false; // the group is owned by the test
                return true;
            }
        } wrapper;
        wrapper.group = &root;
        ASSERT_TRUE(parser.Parse(xml.data(), static_cast<uint32_t>(xml.size()), &wrapper));
    }
    EXPECT_EQ(root.GetStreamCount(), 1u);
    ASSERT_TRUE(root.Finish());
    EXPECT_EQ(root.GetChunk().name, VxString(u"n"));
    EXPECT_EQ(At<float>(root.GetChunk().vertexBytes, 16), 4.0f);
}

TEST(MeshStreamBuilder, DeclaredBytesAreBoundedByTheText)
{
    // At most 4 bytes per character of the stream's own text plus 4096: one character ("1")
    // allows 4100 bytes, 256 FLOAT4 elements (4096 bytes) but not 257 (4112), which four
    // characters allow; the text's length counts however it arrives. Before anything is allocated, the whole input's size stands
    // in for the text.
    struct Case {
        uint32_t count;
        std::string text;
        uint64_t textLimit;
        bool kept;
    };
    const Case cases[] = {
        {256, "1", UINT64_MAX / 8, true},
        {257, "1", UINT64_MAX / 8, false},
        {257, "1   ", UINT64_MAX / 8, true}, // 4 characters: 4112 bytes
        {200000000, "1 2 3 4", UINT64_MAX / 8, false},
        {1000, std::string(3000, ' '), UINT64_MAX / 8, true}, // 16000 bytes of at most 16096
        {1000, std::string(3000, ' '), 100, false},            // refused before allocating
    };
    for (const Case& c : cases) {
        TestSupport::LogLines quiet;
        StreamDataXMLBuilder s;
        s.SetVertexData(kSemanticPosition, kTypeFloat4, c.count, false, false, 1);
        s.SetTextLimit(c.textLimit);
        for (const char ch : c.text) s.AppendText(&ch, 1);
        EXPECT_EQ(s.Finish(), c.kept) << c.count << " '" << c.text << "'";
        EXPECT_EQ(s.IsDropped(), !c.kept) << c.count;
    }

    // Under the node parser, a refused stream makes its group invalid instead of leaving it out.
    const std::string xml = "<MESHGROUP Name=\"n\"><DATA Semantic=\"POSITION\" Type=\"FLOAT4\" ElementCount=\"1\">"
                            "1 2 3 1</DATA><DATA Semantic=\"NORMAL\" Type=\"FLOAT3\" ElementCount=\"100000\">"
                            "0 1 0</DATA></MESHGROUP>";
    MeshChunkXMLBuilder group;
    struct Wrapper : XMLParser3000::XMLNodeBuilder {
        MeshChunkXMLBuilder* group;
        XMLParser3000::XMLNodeBuilder* CreateChild(const char16_t* name, const AttributeMap&) override
        {
            return VxString::EqualsNoCaseAscii(name, u"MESHGROUP") ? group : nullptr;
        }
        bool AddChild(const char16_t*, XMLParser3000::XMLNodeBuilder*, bool* deleteChild) override
        {
            *deleteChild = false;
            return true;
        }
    } wrapper;
    wrapper.group = &group;
    TestSupport::LogLines quiet;
    {
        XMLParser3000::XMLNodeParser parser;
        ASSERT_TRUE(parser.Parse(xml.data(), static_cast<uint32_t>(xml.size()), &wrapper));
    }
    EXPECT_EQ(group.GetStreamCount(), 1u);
    EXPECT_FALSE(group.Finish());
}

TEST(MeshStreamBuilderDeathTest, TypesWithoutAConversionAssert)
{
    EXPECT_EXIT(
        {
            StreamDataXMLBuilder s;
            s.SetVertexData(kSemanticTexCoord, kTypeUShort4N, 1, false, false, 1);
            s.AppendText("1 2 3 4", 7);
            s.Finish();
        },
        ::testing::ExitedWithCode(1), "");
}

TEST(MeshBuilderRobustness, SampleTruncatedAtEveryLength)
{
    // Every prefix of the sample is parsed by the mesh builder in this process: none may read
    // or write outside a buffer (the sanitizer build checks), and only the whole file (and
    // prefixes that already hold its end tag) makes a ready mesh.
    std::string sample;
    ASSERT_TRUE(TestSupport::ReadFile(TestSupport::SourcePath("examples/two_groups.msh.xml"), sample));
    TestSupport::LogLines quiet;
    const size_t end = sample.find("</MODELMESHDATA>") + std::strlen("</MODELMESHDATA>");
    for (size_t length = 0; length <= sample.size(); ++length) {
        std::unique_ptr<XMLParser2::IXMLParser> parser(XMLParser2::CreateXMLParser(sample.data(), static_cast<uint32_t>(length)));
        ASSERT_TRUE(parser);
        GraphicsStructures::MeshBuilderXML2 builder(parser.get(), nullptr);
        const bool parsed = parser->Parse();
        EXPECT_EQ(parsed, length >= end) << length;
        EXPECT_EQ(builder.IsReady(), length >= end) << length;
        if (parsed) {
            GFFWriter::Output out;
            EXPECT_TRUE(builder.GenerateOutput(GFF::kPlatformX360, VxString(u"x"), out));
            EXPECT_GT(out.size, 0u);
        }
    }
}
