// The samples of the event, tree and animation inputs cut at every length and fed to the
// builders in process (under the sanitizer build this checks every read): a cut document
// fails to parse, nothing crashes, and the builders' output stays buildable.
#include "processors/animation/ProcessorAnb.h"
#include "processors/animation/ProcessorAni.h"
#include "processors/animation/ProcessorEvt.h"

#include "TestSupport.h"
#include "LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

class Truncation : public ::testing::Test {
protected:
    TestSupport::LogLines m_quiet;

    static std::string Sample(const char* name)
    {
        std::string content;
        EXPECT_TRUE(TestSupport::ReadFile(TestSupport::SourcePath(std::string("examples/") + name), content));
        return content;
    }
    // Where the document is complete: after the root's end tag.
    static size_t CompleteAt(const std::string& doc, const char* rootEnd) { return doc.rfind(rootEnd) + std::strlen(rootEnd); }
};

// An exact-size heap copy, so that a read past the end is caught by the sanitizer.
std::unique_ptr<uint8_t[]> Copy(const std::string& doc, size_t length)
{
    std::unique_ptr<uint8_t[]> bytes(new uint8_t[length ? length : 1]);
    if (length) std::memcpy(bytes.get(), doc.data(), length);
    return bytes;
}

} // namespace

TEST_F(Truncation, Events)
{
    const std::string doc = Sample("footsteps.evt");
    const size_t complete = CompleteAt(doc, "</Events>");
    for (size_t n = 0; n <= doc.size(); ++n) {
        auto bytes = Copy(doc, n);
        std::unique_ptr<XMLParser2::IXMLParser> parser(XMLParser2::CreateXMLParser(bytes.get(), static_cast<uint32_t>(n)));
        ProcessorEvt::AnimEventBuilder builder(parser.get());
        const bool ok = parser->Parse() && builder.IsValid();
        EXPECT_EQ(ok, n >= complete) << n;
        VxDynArray<uint8_t> out;
        EXPECT_TRUE(ProcessorEvt::BuildOutput(builder.GetEvents(), kPlatformX360, out)) << n;
    }
}

TEST_F(Truncation, Tree)
{
    const std::string doc = Sample("locomotion.anb");
    const size_t complete = CompleteAt(doc, "</ModelAnimationTree>");
    for (size_t n = 0; n <= doc.size(); ++n) {
        auto bytes = Copy(doc, n);
        std::unique_ptr<XMLParser2::IXMLParser> parser(XMLParser2::CreateXMLParser(bytes.get(), static_cast<uint32_t>(n)));
        Animation::AnimationTreeBuilder builder(parser.get());
        const bool ok = parser->Parse() && builder.IsValid();
        EXPECT_EQ(ok, n >= complete) << n;
        builder.ResolveParents();
        VxDynArray<uint8_t> out;
        EXPECT_TRUE(builder.BuildOutput(kPlatformPS3, out)) << n;
    }
}

TEST_F(Truncation, Animation)
{
    const std::string doc = Sample("walk.ani.xml");
    const size_t complete = CompleteAt(doc, "</Animation>");
    for (size_t n = 0; n <= doc.size(); ++n) {
        Kordane::ProcessorAni::Parser parser(XMLParser2::SimpleXMLBuilder::InPlace{}, static_cast<uint32_t>(n));
        if (n) {
            void* room = parser.GetInputBuffer();
            ASSERT_NE(room, nullptr);
            std::memcpy(room, doc.data(), n);
        }
        EXPECT_EQ(parser.Parse(), n >= complete) << n;
    }
}
