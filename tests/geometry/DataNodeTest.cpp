// Streams of a model hierarchy read from the document tree.
#include "geometry/DataNode.h"

#include "xml/XMLDocument.h"

#include "GeometryTestSupport.h"

#include <memory>
#include <string>

using namespace Geometry;

namespace {

// The fixture's m_lines holds the captured log lines, compared as whole strings including their
// "ProcessorCommon:" prefix.
class DataNodeTest : public GeometryTest::LogCapture {
protected:
    // The stream read from `element` (one "Data" element as the document element).
    std::unique_ptr<DataNode> Read(const std::string& element)
    {
        // The document stays in the fixture until the next Read replaces it. Each test finishes
        // with a node before reading another.
        m_document.reset(ParseXMLDocument(element.data(), static_cast<uint32_t>(element.size()), u"DataNodeTest"));
        EXPECT_TRUE(m_document);
        if (!m_document) return nullptr;
        // CreateDataNode gives a raw pointer, which is owned here. A null result means the element
        // was refused, which is what the refusal tests check.
        return std::unique_ptr<DataNode>(CreateDataNode(*m_document->GetRoot()));
    }
    std::unique_ptr<XML_Document> m_document;
};

} // namespace

TEST_F(DataNodeTest, IndexStreamInLowerCase)
{
    // The semantic in lower case is accepted, and IndexCount "0x6" is read as hexadecimal 6.
    auto d = Read("<Data Semantic=\"indices\" IndexType=\"Index16\" IndexCount=\"0x6\" PrimitiveType=\"triangles\">\n"
                  "  0 1 2\n  2 1 3\n</Data>");
    ASSERT_TRUE(d);
    EXPECT_EQ(d->GetKind(), kKindIndex);
    EXPECT_EQ(d->GetIndexType(), kIndex16);
    EXPECT_EQ(d->GetIndexCount(), 6u);
    // PrimitiveType "triangles" reads as 0.
    EXPECT_EQ(d->GetPrimitiveType(), 0);
    const std::vector<uint16_t> expected = {0, 1, 2, 2, 1, 3};
    EXPECT_EQ(std::vector<uint16_t>(d->GetIndices16().begin(), d->GetIndices16().end()), expected);
    EXPECT_TRUE(d->GetIndices32().IsEmpty());
    // The source text joins the list with single spaces: the indented two-line body "0 1 2" / "2 1
    // 3" becomes "0 1 2 2 1 3".
    EXPECT_EQ(GeometryTest::Narrow(d->GetSourceText()), "0 1 2 2 1 3");
    EXPECT_TRUE(m_lines.empty());
}

TEST_F(DataNodeTest, VertexStreamAttributes)
{
    // Looping "2" reads as true, Instance "0" as false, and Frequency "0x10" as 16.
    auto d = Read("<Data Semantic=\"position\" Type=\"float3\" ElementCount=\"010\" Looping=\"2\" Instance=\"0\" "
                  "Frequency=\"0x10\">1 2 3 4 5 6</Data>");
    ASSERT_TRUE(d);
    EXPECT_EQ(d->GetKind(), kKindVertex);
    EXPECT_EQ(d->GetSemantic(), kSemanticPosition);
    EXPECT_EQ(d->GetType(), kTypeFloat3);
    EXPECT_EQ(d->GetElementCount(), 8u); // octal
    EXPECT_TRUE(d->IsLooping());
    EXPECT_FALSE(d->IsInstanced());
    EXPECT_EQ(d->GetStreamFrequency(), 16u);
    EXPECT_EQ(d->GetVertexValues().Size(), 6u); // no count is checked
    EXPECT_TRUE(m_lines.empty());

    // The semantic and type names are also accepted in upper case.
    auto e = Read("<Data Semantic=\"NORMAL\" Type=\"FLOAT1\" ElementCount=\"0x10\" Frequency=\"\">1 2 oops 4</Data>");
    ASSERT_TRUE(e);
    EXPECT_EQ(e->GetElementCount(), 16u);
    EXPECT_EQ(e->GetStreamFrequency(), 1u); // empty: not read
    EXPECT_EQ(e->GetVertexValues().Size(), 2u); // the non-numeric token ends the list
}

TEST_F(DataNodeTest, EmptyIndexStreamSucceeds)
{
    // An element with no text gives an empty list. IndexCount keeps 3 and is not compared with the
    // list.
    auto d = Read("<Data Semantic=\"Indices\" IndexType=\"Index32\" IndexCount=\"3\"/>");
    ASSERT_TRUE(d);
    EXPECT_TRUE(d->GetIndices32().IsEmpty());
    EXPECT_EQ(d->GetIndexCount(), 3u);
}

TEST_F(DataNodeTest, TypesWithoutAListAreRefused)
{
    EXPECT_FALSE(Read("<Data Semantic=\"COLOR\" Type=\"COLOR\" ElementCount=\"1\">1 2 3 4</Data>"));
    EXPECT_FALSE(Read("<Data Semantic=\"TEXCOORD\" Type=\"HALF\" ElementCount=\"1\">1</Data>"));
    EXPECT_FALSE(Read("<Data Semantic=\"Indices\" IndexType=\"Index8\" IndexCount=\"1\">1</Data>"));
    EXPECT_FALSE(Read("<Data Semantic=\"Indices\" IndexCount=\"1\">1</Data>"));
    // An unknown type or index type logs a WARNING naming it, then the ERROR. COLOR logs only the
    // ERROR. A missing IndexType is named as empty, [].
    const std::vector<std::string> expected = {
        "ProcessorCommon: ERROR: Invalid type",
        "ProcessorCommon: WARNING: Unknown type: [HALF]",
        "ProcessorCommon: ERROR: Invalid type",
        "ProcessorCommon: WARNING: Unknown index type: [Index8]",
        "ProcessorCommon: ERROR: Invalid index type",
        "ProcessorCommon: WARNING: Unknown index type: []",
        "ProcessorCommon: ERROR: Invalid index type",
    };
    EXPECT_EQ(m_lines, expected);
}

TEST_F(DataNodeTest, AccessorsOnTheWrongKindWarnAndStillAct)
{
    DataNode d;
    d.SetKind(kKindIndex);
    // Calling a vertex setter on index data warns but still stores the value, as the 3 read back
    // shows. The getter warns too.
    d.SetSemantic(3);
    EXPECT_EQ(d.GetSemantic(), 3);
    d.SetIsLooping();
    d.SetIndexCount(5);
    EXPECT_EQ(d.GetIndexCount(), 5u);
    // The index count and the element count share one field, so after the kind changes, 5 reads
    // back either way.
    d.SetKind(kKindVertex);
    EXPECT_EQ(d.GetElementCount(), 5u); // one shared field
    EXPECT_EQ(d.GetIndexCount(), 5u);
    // The stream frequency is 1 when it was never set.
    EXPECT_EQ(d.GetStreamFrequency(), 1u);
    const std::vector<std::string> expected = {
        "ProcessorCommon: WARNING: Can't call SetSemantic on non-vertex data.",
        "ProcessorCommon: WARNING: Can't call GetSemantic on non-vertex data.",
        "ProcessorCommon: WARNING: Can't call SetIsLooping on non-vertex data.",
        "ProcessorCommon: WARNING: Can't call GetIndexCount on non-index data.",
    };
    EXPECT_EQ(m_lines, expected);
    // A node with no kind set is neither vertex nor index data, so getters of both families warn.
    DataNode fresh; // no kind: both families warn
    m_lines.clear();
    fresh.GetStreamFrequency();
    fresh.GetPrimitiveType();
    const std::vector<std::string> both = {
        "ProcessorCommon: WARNING: Can't call GetStreamFrequency on non-vertex data.",
        "ProcessorCommon: WARNING: Can't call GetPrimitiveType on non-index data.",
    };
    EXPECT_EQ(m_lines, both);
}
