// Shared by the collision, joint and cloth handler tests: a writer with the .phy schema (or the
// .mmh schema), elements parsed from XML text, the handlers called on them, and the
// written fields read back from the writer's data block.
#pragma once

#include "LogCapture.h"
#include "processors/mmh/MmhInternal.h"
#include "processors/mmh/MmhSchema.h"
#include "physics/PhysicsManager.h"
#include "xml/XMLDocument.h"

#include "gff/GFFFormat.h"
#include "gff/GFFWriter.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace MmhPhysicsTest {

using namespace Kordane::Mmh;

// Cooking is up for the test's platform while the fixture lives; the log is captured.
class HandlerTest : public TestSupport::LogCapture {
protected:
    enum class Schema { Phy, Cloth };

    void SetUp() override
    {
        LogCapture::SetUp();
        Use(Schema::Phy);
    }
    void TearDown() override
    {
        Physics::PhysicsManager::GetInstance().Shutdown();
        LogCapture::TearDown();
    }

    // A new writer and context with the schema, for the platform.
    void Use(Schema schema, uint32_t platform = GFF::kPlatformPC)
    {
        m_writer = std::make_unique<GFFWriter>(GFF::FourCC(schema == Schema::Phy ? "PHY " : "MMH "), GFF::FourCC("V0.1"));
        m_ctx = std::make_unique<WalkState>();
        m_ctx->platform = platform;
        m_ctx->writer = m_writer.get();
        GFF::DefineSchema(*m_writer, schema == Schema::Phy ? PhySchema() : MmhSchema(), m_ctx->definedTypes);
        Physics::PrepareCooking(platform);
    }

    // The document element of the XML text (kept alive by the fixture).
    const XML_Document_Node& Element(const std::string& xml)
    {
        m_docs.emplace_back(ParseXMLDocument(xml.data(), static_cast<uint32_t>(xml.size()), u"ProcessorMmh"));
        EXPECT_TRUE(m_docs.back()) << xml;
        return *m_docs.back()->GetDocumentElement();
    }

    GFFWriter::StructHandle NewStruct(const char (&code)[5])
    {
        return m_writer->GetStruct(m_writer->CreateStruct(m_ctx->TypeIndex(GFF::FourCC(code))));
    }

    // Runs a handler on the element of `xml` with a new struct of `code`.
    GFFWriter::StructHandle Run(Handler handler, const char (&code)[5], const std::string& xml)
    {
        GFFWriter::StructHandle s = NewStruct(code);
        handler(*m_ctx, Element(xml), &s);
        return s;
    }
    void RunWithout(Handler handler, const std::string& xml) { handler(*m_ctx, Element(xml), nullptr); }

    // ---- Reading back what the handlers wrote (machine order) ----
    const uint8_t* FieldAt(const GFFWriter::StructHandle& s, uint32_t label)
    {
        const GFF::FieldDefinition* f = s.FindField(label);
        EXPECT_NE(f, nullptr) << "label " << label;
        static const uint8_t zero[16] = {};
        return f ? m_writer->GetDataBlock().Data() + s.GetOffset() + f->offset : zero;
    }
    template <typename V>
    V Get(const GFFWriter::StructHandle& s, uint32_t label)
    {
        V v;
        std::memcpy(&v, FieldAt(s, label), sizeof v);
        return v;
    }
    uint32_t U32(const GFFWriter::StructHandle& s, uint32_t label) { return Get<uint32_t>(s, label); }
    uint8_t U8(const GFFWriter::StructHandle& s, uint32_t label) { return Get<uint8_t>(s, label); }
    float F32(const GFFWriter::StructHandle& s, uint32_t label) { return Get<float>(s, label); }
    uint32_t Bits(const GFFWriter::StructHandle& s, uint32_t label) { return Get<uint32_t>(s, label); }
    std::vector<float> Floats(const GFFWriter::StructHandle& s, uint32_t label, int n)
    {
        std::vector<float> v(n);
        std::memcpy(v.data(), FieldAt(s, label), 4 * n);
        return v;
    }
    // A String field; "<none>" for no string.
    std::string Str(const GFFWriter::StructHandle& s, uint32_t label)
    {
        const uint32_t offset = U32(s, label);
        if (offset == GFF::kNone) return "<none>";
        const uint8_t* at = m_writer->GetDataBlock().Data() + offset;
        uint32_t count;
        std::memcpy(&count, at, 4);
        std::u16string text(count ? count - 1 : 0, u'\0');
        std::memcpy(text.data(), at + 4, text.size() * 2);
        return TestSupport::Narrow(text);
    }
    // A UINT8 list; nullopt-like empty with `present` false for no list.
    std::vector<uint8_t> ByteList(const GFFWriter::StructHandle& s, uint32_t label, bool* outPresent = nullptr)
    {
        const uint32_t offset = U32(s, label);
        if (outPresent) *outPresent = offset != GFF::kNone;
        if (offset == GFF::kNone) return {};
        const uint8_t* at = m_writer->GetDataBlock().Data() + offset;
        uint32_t count;
        std::memcpy(&count, at, 4);
        return std::vector<uint8_t>(at + 4, at + 4 + count);
    }
    // The struct a generic reference field names; the type word is 0xFFFFFFFF when unset.
    GFFWriter::StructHandle Referenced(const GFFWriter::StructHandle& s, uint32_t label, uint32_t* outType = nullptr)
    {
        uint32_t words[2];
        std::memcpy(words, FieldAt(s, label), 8);
        if (outType) *outType = words[0];
        return GFFWriter::StructHandle(m_writer.get(), words[0] & GFF::kTypeIdMask, words[1]);
    }
    uint32_t TypeOf(const char (&code)[5]) const { return m_ctx->TypeIndex(GFF::FourCC(code)); }
    uint32_t CodeOf(const GFFWriter::StructHandle& s) const
    {
        return m_writer->GetStructDefinition(s.GetStructType()).typeCode;
    }

    static float Inf() { return std::bit_cast<float>(0x7F800000u); }

    std::unique_ptr<GFFWriter> m_writer;
    std::unique_ptr<WalkState> m_ctx;
    std::vector<std::unique_ptr<XML_Document>> m_docs;
};

} // namespace MmhPhysicsTest
