// The event, tree and animation conversions read back with the built gffdump: the files are
// well-formed GFF for the reader the team shares, and a console file holds the same data as
// its PC twin.
#include "AniTestSupport.h"

#include <gtest/gtest.h>

#include "GffDumpJson.h"

#include <string>
#include <vector>

#ifdef GFFDUMP_BINARY

using TestSupport::DataPart;
using TestSupport::Values;

using AniTest::Conversion;

namespace {

// Runs gffdump on out/<output> inside the conversion's folder and returns its standard output.
// With offsets set, "--offsets" adds each struct's and field's offset to the dump. A nonzero exit
// is recorded as a test failure, but the output is still returned.
std::string Dump(const Conversion& c, const std::string& output, bool offsets = false)
{
    std::vector<std::string> argv = {GFFDUMP_BINARY};
    if (offsets) argv.push_back("--offsets");
    argv.push_back("out/" + output);
    const TestSupport::ProcessResult r = TestSupport::RunProgram(argv, c.dir.Path());
    EXPECT_EQ(r.exitCode, 0) << output << "\n" << r.err;
    return r.out;
}

} // namespace

TEST(AniGffdump, OneEventFileAsTheReaderSeesIt)
{
    Conversion c("one.evt", "<Events><Event Time=\"0.5\" ID=\"3\" Target=\"1\" String=\"x\"/></Events>", "x360");
    ASSERT_EQ(c.result.exitCode, 0) << c.result.err;
    // On x360, the event list field 4020 is at offset 0 and its one "evt " struct at offset 8.
    // Inside it, the FLOAT64 time is at 8, the ID at 16, the target at 20 and the string at 24.
    // The comparison uses only the data part of the dump.
    EXPECT_EQ(DataPart(Dump(c, "one.evt", true)),
              "\n  \"data\": {\"struct\": \"evtl\", \"offset\": 0, \"fields\": {\n"
              "    \"4020\": {\"type\": \"list of struct 1 (evt )\", \"offset\": 0, \"value\": [\n"
              "      {\"struct\": \"evt \", \"offset\": 8, \"fields\": {\n"
              "        \"4016\": {\"type\": \"FLOAT64\", \"offset\": 8, \"value\": 0.5},\n"
              "        \"4017\": {\"type\": \"UINT32\", \"offset\": 16, \"value\": 3},\n"
              "        \"4018\": {\"type\": \"UINT32\", \"offset\": 20, \"value\": 1},\n"
              "        \"4019\": {\"type\": \"String\", \"offset\": 24, \"value\": \"x\"}\n"
              "      }}\n"
              "    ]}\n"
              "  }}\n"
              "}\n");
}

TEST(AniGffdump, SamplesReadTheSameOnEveryPlatform)
{
    struct Sample {
        const char* input;
        std::vector<const char*> outputs;
    };
    const Sample samples[] = {
        {"footsteps.evt", {"footsteps.evt"}},
        {"locomotion.anb", {"locomotion.anb"}},
        {"walk.ani.xml", {"walk.ani", "walk.gad"}},
    };
    for (const Sample& s : samples) {
        std::string content;
        ASSERT_TRUE(TestSupport::ReadFile(TestSupport::SourcePath(std::string("examples/") + s.input), content));
        Conversion pc(s.input, content, "pc");
        Conversion ps3(s.input, content, "ps3");
        Conversion x360(s.input, content, "x360");
        for (const char* output : s.outputs) {
            // The PC dump is the reference. The check that it is not empty stops two empty dumps
            // from passing as equal.
            const std::string reference = DataPart(Dump(pc, output));
            ASSERT_FALSE(reference.empty()) << output;
            // The console files are written big-endian, but once read back their data part must
            // equal the PC one.
            EXPECT_EQ(DataPart(Dump(ps3, output)), reference) << output;
            EXPECT_EQ(DataPart(Dump(x360, output)), reference) << output;
        }
    }
}

TEST(AniGffdump, SampleContents)
{
    std::string content;
    ASSERT_TRUE(TestSupport::ReadFile(TestSupport::SourcePath("examples/locomotion.anb"), content));
    Conversion tree("locomotion.anb", content);
    const std::string anb = Dump(tree, "locomotion.anb");
    // run (child of move), then jump and move (children of root, last child first), then root.
    EXPECT_EQ(Values(anb, "4024"), (std::vector<std::string>{"\"run\"", "\"jump\"", "\"move\"", "\"root\""}));
    // Field 4027 is the flags word; only jump has NoLoop set.
    EXPECT_EQ(Values(anb, "4027"), (std::vector<std::string>{"0", "1", "0", "0"}));
    EXPECT_EQ(Values(anb, "4028"), (std::vector<std::string>{"0", "0", "0", "1"}));
    // First and count: move, at index 2, has first 0 and count 1 (run). Root, at 3, has first 1
    // and count 2 (jump and move). That is why field 4030 gives run parent 2, and jump and move
    // parent 3.
    EXPECT_EQ(Values(anb, "4029"), (std::vector<std::string>{"0", "0", "1", "2"}));
    EXPECT_EQ(Values(anb, "4030"), (std::vector<std::string>{"2", "3", "3", "-1"}));
    EXPECT_EQ(Values(anb, "4022"), (std::vector<std::string>{"\"locomotion\""}));

    ASSERT_TRUE(TestSupport::ReadFile(TestSupport::SourcePath("examples/footsteps.evt"), content));
    Conversion events("footsteps.evt", content);
    const std::string evt = Dump(events, "footsteps.evt");
    EXPECT_EQ(Values(evt, "4017"), (std::vector<std::string>{"4", "4", "7", "7", "21"})); // 13 dropped
    // The first two events have no string, and gffdump shows their field 4019 as null.
    EXPECT_EQ(Values(evt, "4019"), (std::vector<std::string>{"null", "null", "\"sfx_step_grass\"",
                                                             "\"sfx_step_grass\"", "\"vfx_dust\""}));

    ASSERT_TRUE(TestSupport::ReadFile(TestSupport::SourcePath("examples/walk.ani.xml"), content));
    Conversion anim("walk.ani.xml", content);
    const std::string ani = Dump(anim, "walk.ani");
    const std::string gad = Dump(anim, "walk.gad");
    // The plain node tracks stay in the .ani file, while the whole-object tracks go to the .gad
    // file, with translation first.
    EXPECT_EQ(Values(ani, "4000"), (std::vector<std::string>{"\"pelvis_rot\"", "\"pelvis_pos\""}));
    EXPECT_EQ(Values(ani, "4012"), (std::vector<std::string>{"1"}));
    EXPECT_EQ(Values(ani, "4013"), (std::vector<std::string>{"2"}));
    EXPECT_EQ(Values(gad, "4000"), (std::vector<std::string>{"\"GOB_GobTranslation\"", "\"GOB_GobRotation\""}));
    EXPECT_EQ(Values(gad, "4007"), (std::vector<std::string>{"\"ani\""}));
    EXPECT_EQ(Values(gad, "4008"), (std::vector<std::string>{"1"}));
    EXPECT_EQ(Values(gad, "4010"), (std::vector<std::string>{"1.75"}));
}

#endif
