// The fuzz targets' seed corpora (fuzz/corpus/<target>/) reach every platform their target can
// choose, by the target's own rule (kept in step with fuzz/<target>.cpp), and the model-hierarchy
// seeds are documents on both of their paths.
#include "gff/GFFFormat.h"
#include "processors/mmh/ProcessorMmh.h"
#include "TestSupport.h"
#include "base/Utilities.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

using Choose = std::string (*)(const std::string& bytes);

std::string Header(const std::string& b, size_t at) { return b.size() >= at + 4 ? b.substr(at, 4) : "short"; }

struct Target {
    const char* corpus;
    Choose choose;
    std::set<std::string> platforms;
};

const Target kTargets[] = {
    // mmh_fuzz: the first byte's low bit (a byte-order mark or UTF-16 text makes it odd).
    {"mmh_fuzz", [](const std::string& b) -> std::string { return !b.empty() && (b[0] & 1) ? "X360" : "PC  "; },
     {"PC  ", "X360"}},
    // mesh_fuzz: the input's size, odd or even.
    {"mesh_fuzz", [](const std::string& b) -> std::string { return b.size() % 2 ? "X360" : "PC  "; }, {"PC  ", "X360"}},
    // gff_fuzz: the file's own platform code.
    {"gff_fuzz", [](const std::string& b) { return Header(b, 8); }, {"PC  ", "X360", "PS3 "}},
    // cooked_fuzz: the block's platform word (PC 0 little-endian; X360 1 and PS3 2 big-endian).
    {"cooked_fuzz", [](const std::string& b) { return Header(b, 4); },
     {std::string("\0\0\0\0", 4), std::string("\0\0\0\1", 4), std::string("\0\0\0\2", 4)}},
};

} // namespace

TEST(FuzzCorpus, SeedsReachEveryPlatformOfTheirTarget)
{
    for (const Target& t : kTargets) {
        SCOPED_TRACE(t.corpus);
        const std::string folder = TestSupport::SourcePath(std::string("fuzz/corpus/") + t.corpus);
        std::set<std::string> reached;
        for (const std::string& name : TestSupport::ListFolder(folder)) {
            std::string bytes;
            ASSERT_TRUE(TestSupport::ReadFile(folder + "/" + name, bytes)) << name;
            reached.insert(t.choose(bytes));
        }
        for (const std::string& platform : t.platforms) EXPECT_TRUE(reached.count(platform)) << "[" << platform << "]";
    }
}

TEST(FuzzCorpus, ModelHierarchySeedsAreDocumentsOnBothPaths)
{
    Utilities::Create().SetNoDialogs(true);
    const std::string folder = TestSupport::SourcePath("fuzz/corpus/mmh_fuzz");
    for (const std::string& name : TestSupport::ListFolder(folder)) {
        std::string bytes;
        ASSERT_TRUE(TestSupport::ReadFile(folder + "/" + name, bytes)) << name;
        const uint32_t platform = bytes[0] & 1 ? GFF::kPlatformX360 : GFF::kPlatformPC;
        EXPECT_TRUE(Kordane::Mmh::ConvertInMemory(bytes.data(), static_cast<uint32_t>(bytes.size()), platform)) << name;
    }
}
