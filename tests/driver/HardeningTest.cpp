// Hostile sizes, inputs that are not files, and outputs that must land whole, through the built
// binary with the system's limits (prlimit) and a time limit (timeout) so that a regression
// fails instead of hanging.
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

using namespace TestSupport;

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true; // reserves more address space than any small limit allows
#else
constexpr bool kAddressSanitizer = false;
#endif

// assetproc with the arguments under `limits` (prlimit options), ended after 20 s.
ProcessResult Limited(const TempDir& dir, const std::vector<std::string>& limits, const std::vector<std::string>& args)
{
    std::vector<std::string> argv = {"/usr/bin/timeout", "20", "/usr/bin/prlimit"};
    argv.insert(argv.end(), limits.begin(), limits.end());
    argv.push_back(AssetProcPath());
    argv.insert(argv.end(), args.begin(), args.end());
    return RunProgram(argv, dir.Path(), {"ASSETPROC_LOG=stderr"});
}

std::string Mesh(const std::string& groupContent)
{
    return "<MODELMESHDATA Name=\"m\"><MESHGROUP Name=\"g\">" + groupContent + "</MESHGROUP></MODELMESHDATA>";
}

// Names left in a folder other than the expected ones (temporary files, mostly).
std::vector<std::string> Leftovers(const std::string& folder, const std::vector<std::string>& expected)
{
    std::vector<std::string> extra;
    for (const std::string& name : ListFolder(folder)) {
        bool known = false;
        for (const std::string& e : expected) known = known || e == name;
        if (!known) extra.push_back(name);
    }
    return extra;
}

const std::string kOld = "previous output";

} // namespace

// Tiny exports that declare huge counts: refused with an error (no exception, no multi-gigabyte
// output, no success with a stream missing), exit 1, nothing written, the older output kept.
TEST(Hardening, HugeDeclaredCountsFailCleanly)
{
    if (kAddressSanitizer) GTEST_SKIP() << "an address-space limit does not work with AddressSanitizer";
    struct Case {
        const char* name;
        std::string mesh;
        const char* log;
    };
    const std::string position = "<DATA Semantic=\"POSITION\" Type=\"FLOAT4\" ElementCount=\"1\">0 0 0 1</DATA>";
    const Case cases[] = {
        {"200 million positions, no values",
         Mesh("<DATA Semantic=\"POSITION\" Type=\"FLOAT4\" ElementCount=\"200000000\"></DATA>"), "refused"},
        {"120 million positions, one value",
         Mesh("<DATA Semantic=\"POSITION\" Type=\"FLOAT4\" ElementCount=\"120000000\">1 2 3 4</DATA>"), "refused"},
        {"300 million: past what the stream's size could hold",
         Mesh("<DATA Semantic=\"POSITION\" Type=\"FLOAT4\" ElementCount=\"300000000\">1</DATA>"), "refused"},
        {"a separate instanced stream of 200 million",
         Mesh(position + "<DATA Semantic=\"TEXCOORD\" Type=\"FLOAT2\" ElementCount=\"200000000\" Instance=\"1\">0 0</DATA>"),
         "refused"},
        {"frequency 200 million with an instanced stream",
         Mesh("<DATA Semantic=\"POSITION\" Type=\"FLOAT4\" ElementCount=\"1\" Frequency=\"200000000\" Instance=\"1\">0 0 0 "
              "1</DATA><DATA Semantic=\"COLOR\" Type=\"COLOR\" ElementCount=\"1\" Instance=\"1\">1 2 3 4</DATA>"),
         "refused"},
        {"200 million indices",
         Mesh(position + "<DATA Semantic=\"Indices\" IndexType=\"Index32\" IndexCount=\"200000000\">0</DATA>"), "refused"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        ASSERT_TRUE(WriteFile(dir / "m.msh.xml", c.mesh));
        ASSERT_LE(c.mesh.size(), 1024u);
        ASSERT_TRUE(MakeDirs(dir / "out"));
        ASSERT_TRUE(WriteFile(dir / "out/m.msh", kOld));
        const ProcessResult r = Limited(dir, {"--as=1073741824"}, {"-outdir", "out", "mmdtogff", "m.msh.xml"});
        EXPECT_EQ(r.exitCode, 1) << c.name << "\n" << r.err;
        EXPECT_NE(r.err.find(c.log), std::string::npos) << c.name << "\n" << r.err;
        EXPECT_NE(r.err.find("Failed to process file [m.msh.xml]"), std::string::npos) << c.name;
        EXPECT_EQ(r.err.find("terminate"), std::string::npos) << c.name;
        EXPECT_EQ(ReadFileOr(dir / "out/m.msh"), kOld) << c.name;
        EXPECT_EQ(Leftovers(dir / "out", {"m.msh"}), std::vector<std::string>{}) << c.name;
    }
}

// Running out of memory while converting a sound input ends that conversion only: the log
// says what could not be allocated, exit 1, nothing written.
TEST(Hardening, OutOfMemoryFailsTheConversion)
{
    if (kAddressSanitizer) GTEST_SKIP() << "an address-space limit does not work with AddressSanitizer";
    TempDir dir;
    std::string text;
    for (int i = 0; i < 400000; ++i) text += "1.5 2.5 3.5 1.0\n";
    const std::string mesh =
        Mesh("<DATA Semantic=\"POSITION\" Type=\"FLOAT4\" ElementCount=\"400000\">" + text + "</DATA>");
    ASSERT_TRUE(WriteFile(dir / "big.msh.xml", mesh));
    // Enough to start and read the 6.4 MB input, not enough for its conversion.
    const ProcessResult r = Limited(dir, {"--as=" + std::to_string(22 << 20)}, {"-outdir", "out", "mmdtogff", "big.msh.xml"});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_EQ(r.err.find("terminate"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Failed to process file [big.msh.xml]"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("allocate"), std::string::npos) << r.err; // what could not be allocated
    EXPECT_FALSE(FileExists(dir / "out/big.msh"));
    EXPECT_EQ(Leftovers(dir / "out", {}), std::vector<std::string>{});
}

// A model hierarchy large enough to be read on a second thread while it is walked, under
// address-space limits from too small to enough: every run either converts both files or fails
// cleanly (exit 1, no output, no crash), whichever thread runs out first.
TEST(Hardening, LargeModelHierarchyUnderMemoryLimits)
{
    if (kAddressSanitizer) GTEST_SKIP() << "an address-space limit does not work with AddressSanitizer";
    TempDir dir;
    std::string xml = "<ModelHierarchy Name=\"m\">";
    for (int i = 0; i < 20000; ++i)
        xml += "<MeshHierarchy Name=\"mesh" + std::to_string(i) +
               "\"><Translation>1.5 2.5 3.5 1</Translation><Attribute AttributeName=\"a\" SourceName=\"b\"/></MeshHierarchy>\n";
    xml += "</ModelHierarchy>";
    ASSERT_GT(xml.size(), 2u << 20);
    ASSERT_TRUE(WriteFile(dir / "big.mmh.xml", xml));
    bool converted = false;
    for (int megabytes : {20, 24, 28, 32, 36, 40, 48, 64, 128}) {
        SCOPED_TRACE(std::to_string(megabytes) + " MB");
        const ProcessResult r = Limited(dir, {"--as=" + std::to_string(megabytes << 20)}, {"-outdir", "out", "big.mmh.xml"});
        EXPECT_TRUE(r.exitCode == 0 || r.exitCode == 1) << r.exitCode << "\n" << r.err;
        EXPECT_EQ(r.err.find("terminate"), std::string::npos) << r.err;
        if (r.exitCode == 0) {
            converted = true;
            EXPECT_TRUE(FileExists(dir / "out/big.mmh") && FileExists(dir / "out/big.phy"));
        } else {
            EXPECT_NE(r.err.find("Failed to process file [big.mmh.xml]"), std::string::npos) << r.err;
            EXPECT_EQ(Leftovers(dir / "out", {}), std::vector<std::string>{});
        }
        ASSERT_TRUE(MakeDirs(dir / "out"));
        for (const char* name : {"out/big.mmh", "out/big.phy"}) std::remove((dir / name).c_str());
    }
    EXPECT_TRUE(converted) << "128 MB should be enough";
}

// A write past the file-size limit fails like a full disk: no SIGXFSZ, no temporary file,
// the previous output intact, exit 1; through a symbolic link the link's target is kept too.
TEST(Hardening, FileSizeLimitIsAFailedWrite)
{
    TempDir dir;
    std::string text;
    for (int i = 0; i < 2000; ++i) text += "1 2 3 1\n";
    ASSERT_TRUE(WriteFile(dir / "m.msh.xml", Mesh("<DATA Semantic=\"POSITION\" Type=\"FLOAT4\" ElementCount=\"2000\">" +
                                                   text + "</DATA>")));
    ASSERT_TRUE(MakeDirs(dir / "out"));
    ASSERT_TRUE(MakeDirs(dir / "target"));
    ASSERT_TRUE(WriteFile(dir / "out/m.msh", kOld));
    ProcessResult r = Limited(dir, {"--fsize=4096"}, {"-outdir", "out", "mmdtogff", "m.msh.xml"});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_NE(r.err.find("Failed to process file [m.msh.xml]"), std::string::npos) << r.err;
    EXPECT_EQ(ReadFileOr(dir / "out/m.msh"), kOld);
    EXPECT_EQ(Leftovers(dir / "out", {"m.msh"}), std::vector<std::string>{});

    // The output is a link: its target keeps its content, nothing is left in either folder.
    ASSERT_EQ(unlink((dir / "out/m.msh").c_str()), 0);
    ASSERT_TRUE(WriteFile(dir / "target/real.msh", kOld));
    ASSERT_EQ(symlink("../target/real.msh", (dir / "out/m.msh").c_str()), 0);
    r = Limited(dir, {"--fsize=4096"}, {"-outdir", "out", "mmdtogff", "m.msh.xml"});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_EQ(ReadFileOr(dir / "target/real.msh"), kOld);
    EXPECT_EQ(Leftovers(dir / "target", {"real.msh"}), std::vector<std::string>{});
    EXPECT_EQ(Leftovers(dir / "out", {"m.msh"}), std::vector<std::string>{});

    // Without the limit the link's target is replaced (in its own folder) and the link stays.
    r = Limited(dir, {}, {"-outdir", "out", "mmdtogff", "m.msh.xml"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    struct stat st {};
    ASSERT_EQ(lstat((dir / "out/m.msh").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(ReadFileOr(dir / "target/real.msh").substr(0, 4), "GFF ");
    EXPECT_EQ(Leftovers(dir / "target", {"real.msh"}), std::vector<std::string>{});
}

// Legal names up to the 255-byte limit convert: the temporary name is shortened to fit.
TEST(Hardening, LongestFileNamesConvert)
{
    TempDir dir;
    for (const size_t length : {245u, 250u, 255u}) {
        const std::string name = std::string(length - 4, 'e') + ".evt";
        ASSERT_TRUE(WriteFile(dir / name, "<Events/>"));
        const ProcessResult r = Limited(dir, {}, {"-outdir", "out", name});
        EXPECT_EQ(r.exitCode, 0) << length << "\n" << r.err;
        EXPECT_EQ(ReadFileOr(dir / ("out/" + name)).substr(0, 4), "GFF ") << length;
    }
    EXPECT_EQ(ListFolder(dir / "out").size(), 3u);
}

// The .ani and .gad of one animation land together: when the .gad cannot be written, the old
// .ani stays as it was (and a missing one stays missing); nothing temporary is left.
TEST(Hardening, AnimationPairLandsTogether)
{
    TempDir dir;
    std::string xml;
    ASSERT_TRUE(ReadFile(SourcePath("examples/walk.ani.xml"), xml));
    {
        TempDir sizes;
        ASSERT_TRUE(WriteFile(sizes / "walk.ani.xml", xml));
        ASSERT_EQ(Limited(sizes, {}, {"walk.ani.xml"}).exitCode, 0);
        ASSERT_EQ(ReadFileOr(sizes / "walk.ani").size(), 426u);
        ASSERT_EQ(ReadFileOr(sizes / "walk.gad").size(), 428u);
    }
    ASSERT_TRUE(WriteFile(dir / "walk.ani.xml", xml));
    ASSERT_TRUE(MakeDirs(dir / "out/walk.gad")); // the .gad's name is taken by a folder
    ProcessResult r = Limited(dir, {}, {"-outdir", "out", "walk.ani.xml"});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_FALSE(FileExists(dir / "out/walk.ani"));
    EXPECT_EQ(Leftovers(dir / "out", {"walk.gad"}), std::vector<std::string>{});

    ASSERT_EQ(rmdir((dir / "out/walk.gad").c_str()), 0);
    ASSERT_TRUE(WriteFile(dir / "out/walk.ani", kOld));
    ASSERT_TRUE(WriteFile(dir / "out/walk.gad", kOld));
    // The .ani (426 bytes, written first) fits under the limit, the .gad (428) does not; or
    // neither does: either way both stay old.
    for (const char* limit : {"--fsize=427", "--fsize=100"}) {
        r = Limited(dir, {limit}, {"-outdir", "out", "walk.ani.xml"});
        EXPECT_EQ(r.exitCode, 1) << limit << r.err;
        EXPECT_EQ(ReadFileOr(dir / "out/walk.ani"), kOld) << limit;
        EXPECT_EQ(ReadFileOr(dir / "out/walk.gad"), kOld) << limit;
        EXPECT_EQ(Leftovers(dir / "out", {"walk.ani", "walk.gad"}), std::vector<std::string>{}) << limit;
    }
    r = Limited(dir, {}, {"-outdir", "out", "walk.ani.xml"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(ReadFileOr(dir / "out/walk.ani").substr(0, 4), "GFF ");
    EXPECT_EQ(ReadFileOr(dir / "out/walk.gad").substr(0, 4), "GFF ");
    EXPECT_EQ(Leftovers(dir / "out", {"walk.ani", "walk.gad"}), std::vector<std::string>{});
}

// Inputs that are not regular files are refused at once with a clear message: a FIFO without
// a writer (it used to hang in open), a system file, a device, a folder.
TEST(Hardening, InputsThatAreNotRegularFilesAreRefused)
{
    TempDir dir;
    ASSERT_EQ(mkfifo((dir / "fifo.evt").c_str(), 0600), 0);
    ASSERT_TRUE(MakeDirs(dir / "folder.evt"));
    struct Case {
        std::vector<std::string> args;
        std::string input;
    };
    const Case cases[] = {
        {{"fifo.evt"}, "fifo.evt"},
        {{"byteswapgff", "fifo.evt"}, "fifo.evt"},
        {{"byteswapgff", "/proc/self/status"}, "/proc/self/status"},
        {{"byteswapgff", "/dev/zero"}, "/dev/zero"},
        {{"folder.evt"}, "folder.evt"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"-outdir", "out"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ProcessResult r = Limited(dir, {}, args);
        EXPECT_EQ(r.exitCode, 1) << c.input << "\n" << r.err; // 124 would be the time limit
        EXPECT_NE(r.err.find("Not a regular file (a folder, FIFO, device or system file): \"" + c.input + "\" is not read"),
                  std::string::npos)
            << c.input << "\n" << r.err;
        EXPECT_NE(r.err.find("Failed to process file [" + c.input + "]"), std::string::npos) << c.input;
    }
    EXPECT_FALSE(FileExists(dir / "out"));
}
