// The conversion cache: its key and manifest (unit), and through the built binary every
// conversion's miss and hit, what changes the key, damaged entries, concurrent writers, the HTTP
// store against a real nginx, and the folder's upkeep.
#include "cache/Cache.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <signal.h>
#include <sys/socket.h>
#include <netinet/in.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace TestSupport;
namespace fs = std::filesystem;

namespace {

// ---- Unit ---------------------------------------------------------------------------------

TEST(CacheKey, Sha256OfKnownTexts)
{
    // FIPS 180-2 test vectors.
    EXPECT_EQ(Cache::Sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(Cache::Sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST(CacheKey, EveryFieldChangesTheKey)
{
    Cache::KeyInputs base;
    base.processor = "evt";
    base.platform = 0x20204350u;
    base.options = {};
    base.fileName = "a.evt";
    base.inputBytes = "<Events/>";
    const std::string key = Cache::ComputeKey(base);
    EXPECT_EQ(key.size(), 64u);
    EXPECT_EQ(Cache::ComputeKey(base), key) << "the same inputs give the same key";

    std::vector<std::pair<const char*, Cache::KeyInputs>> changed;
    auto add = [&](const char* name, auto change) {
        Cache::KeyInputs k = base;
        change(k);
        changed.emplace_back(name, k);
    };
    add("processor", [](Cache::KeyInputs& k) { k.processor = "anb"; });
    add("platform", [](Cache::KeyInputs& k) { k.platform = 0x30363358u; });
    add("option word", [](Cache::KeyInputs& k) { k.options = {"mmdtogff"}; });
    add("file name", [](Cache::KeyInputs& k) { k.fileName = "b.evt"; });
    add("one input byte", [](Cache::KeyInputs& k) { k.inputBytes = "<Events/ >"; });
    // Fields are length-prefixed: moving a byte from one field to the next is another key.
    add("file name and bytes joined otherwise", [](Cache::KeyInputs& k) {
        k.fileName = "a.ev";
        k.inputBytes = "t<Events/>";
    });
    std::set<std::string> keys = {key};
    for (const auto& [name, k] : changed) EXPECT_TRUE(keys.insert(Cache::ComputeKey(k)).second) << name;
}

TEST(CacheManifest, RefusesNamesOutsideTheOutputFolder)
{
    const std::string sha(64, 'a');
    auto manifest = [&](const std::string& name, const std::string& hash = std::string(64, 'a')) {
        return std::string("{\"format\":1,\"key\":\"k\",\"converter\":\"c\",\"outputs\":[{\"name\":\"") + name +
               "\",\"sha256\":\"" + hash + "\",\"bytes\":3}],\"record\":\"{}\"}";
    };
    Cache::Entry entry;
    EXPECT_TRUE(Cache::ParseManifest(manifest("a.evt"), entry));
    ASSERT_EQ(entry.outputs.size(), 1u);
    EXPECT_EQ(entry.outputs[0].name, "a.evt");
    for (const char* bad : {"../a.evt", "sub/a.evt", "..", ".", "", "a\\\\b"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(Cache::ParseManifest(manifest(bad), entry));
    }
    EXPECT_FALSE(Cache::ParseManifest(manifest("a.evt", "zz"), entry)) << "a hash that is no SHA-256";
    EXPECT_FALSE(Cache::ParseManifest("{\"format\":1", entry));
    EXPECT_FALSE(Cache::ParseManifest("[]", entry));
}

TEST(CacheLocation, CredentialsAreNeverShown)
{
    EXPECT_EQ(Cache::PrintableLocation("http://user:secret@cache.example:8080/ci"), "http://***@cache.example:8080/ci");
    EXPECT_EQ(Cache::PrintableLocation("https://token@host/"), "https://***@host/");
    EXPECT_EQ(Cache::PrintableLocation("http://host/path@x"), "http://host/path@x");
    EXPECT_EQ(Cache::PrintableLocation("/mnt/shared/cache"), "/mnt/shared/cache");
}

// The identity is made from the source files' paths below the tree and their bytes: the same
// commit in another folder has the same identity, one changed byte another.
TEST(ConverterIdentity, SameSourcesAnywhereOneByteChangesIt)
{
    TempDir dir;
    auto identity = [&](const std::string& tree) {
        const std::string header = dir / (fs::path(tree).filename().string() + ".h");
        const ProcessResult r = RunProgram({"/usr/bin/cmake", "-DSOURCE_DIR=" + tree, "-DOUTPUT=" + header,
                                            "-DBUILD_FACTS=GNU 12|Release", "-P", SourcePath("cmake/ConverterIdentity.cmake")});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return ReadFileOr(header);
    };
    for (const char* tree : {"one", "two/deeper"}) {
        fs::create_directories(dir / (std::string(tree) + "/src/base"));
        fs::copy_file(SourcePath("src/base/VxString.cpp"), dir / (std::string(tree) + "/src/base/VxString.cpp"));
    }
    const std::string a = identity(dir / "one"), b = identity(dir / "two/deeper");
    EXPECT_NE(a.find("#define KORDANE_CONVERTER_IDENTITY \""), std::string::npos) << a;
    EXPECT_EQ(a, b);
    std::ofstream(dir / "two/deeper/src/base/VxString.cpp", std::ios::app) << " ";
    EXPECT_NE(identity(dir / "two/deeper"), a);
    // Other build facts, another identity.
    const ProcessResult r = RunProgram({"/usr/bin/cmake", "-DSOURCE_DIR=" + dir / "one", "-DOUTPUT=" + dir / "debug.h",
                                        "-DBUILD_FACTS=GNU 12|Debug", "-P", SourcePath("cmake/ConverterIdentity.cmake")});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(ReadFileOr(dir / "debug.h"), a);
}

// ---- Through the binary -------------------------------------------------------------------

const std::vector<std::string> kSamples = {"cloth_banner.mmh.xml", "crate_physics.mmh.xml", "footsteps.evt",
                                           "joints.mmh.xml",       "lamp_post.mmh.xml",     "locomotion.anb",
                                           "two_groups.msh.xml",   "walk.ani.xml"};

class CacheRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(m_dir / "in");
        for (const std::string& s : kSamples) fs::copy_file(SourcePath("examples/" + s), m_dir / ("in/" + s));
    }
    ProcessResult Go(std::vector<std::string> args, const std::vector<std::string>& env = {"ASSETPROC_LOG=", "ASSETPROC_CACHE="})
    {
        return RunAssetProc(args, m_dir.Path(), env);
    }
    std::vector<std::string> Inputs() const
    {
        std::vector<std::string> in;
        for (const std::string& s : kSamples) in.push_back("in/" + s);
        return in;
    }
    ProcessResult Convert(const std::string& out, const std::string& cache, std::vector<std::string> extra = {},
                          const std::vector<std::string>& env = {"ASSETPROC_LOG=", "ASSETPROC_CACHE="})
    {
        std::vector<std::string> args = {"-outdir", out, "-report", out + ".json", "mmdtogff"};
        if (!cache.empty()) args.insert(args.end(), {"-cache", cache});
        args.insert(args.end(), extra.begin(), extra.end());
        const std::vector<std::string> in = Inputs();
        args.insert(args.end(), in.begin(), in.end());
        return Go(args, env);
    }
    // The "cache" field of every input in a run's report, in input order.
    std::vector<std::string> CacheStates(const std::string& report)
    {
        std::vector<std::string> states;
        const nlohmann::json doc = nlohmann::json::parse(ReadFileOr(m_dir / report, ""), nullptr, false);
        if (doc.is_discarded()) return {"<no report>"};
        for (const nlohmann::json& input : doc["inputs"]) states.push_back(input.value("cache", "<none>"));
        return states;
    }
    void ExpectSameFiles(const std::string& a, const std::string& b)
    {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(m_dir / a)) names.insert(e.path().filename().string());
        std::set<std::string> other;
        for (const auto& e : fs::directory_iterator(m_dir / b)) other.insert(e.path().filename().string());
        EXPECT_EQ(names, other);
        for (const std::string& n : names) EXPECT_EQ(ReadFileOr(m_dir / (a + "/" + n)), ReadFileOr(m_dir / (b + "/" + n))) << n;
    }
    static std::string Swap(std::string text, const std::string& from, const std::string& to)
    {
        for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) text.replace(at, from.size(), to);
        return text;
    }
    TempDir m_dir;
};

const std::vector<std::string> kAllStored(kSamples.size(), "stored");
const std::vector<std::string> kAllHit(kSamples.size(), "hit");

// Every conversion misses, then hits: the same files, and the same console but for the folder.
TEST_F(CacheRun, MissThenHitForEveryConversion)
{
    const ProcessResult plain = Convert("plain", "");
    ASSERT_EQ(plain.exitCode, 0) << plain.err;
    const ProcessResult first = Convert("o1", "c");
    ASSERT_EQ(first.exitCode, 0) << first.err;
    EXPECT_EQ(CacheStates("o1.json"), kAllStored);
    const ProcessResult second = Convert("o2", "c");
    ASSERT_EQ(second.exitCode, 0) << second.err;
    EXPECT_EQ(CacheStates("o2.json"), kAllHit);
    ExpectSameFiles("plain", "o1");
    ExpectSameFiles("plain", "o2");
    EXPECT_EQ(Swap(second.out, "o2/", "plain/"), plain.out);
    EXPECT_EQ(second.err, plain.err); // the model hierarchy's warnings, replayed

    // The byte swap too, from the outputs of the first run.
    const ProcessResult swap1 = Go({"-outdir", "s1", "-platform", "x360", "-cache", "c", "byteswapgff", "-indir", "plain"});
    const ProcessResult swap2 = Go({"-outdir", "s2", "-platform", "x360", "-cache", "c", "-report", "s2.json", "byteswapgff", "-indir", "plain"});
    EXPECT_EQ(swap1.exitCode, 0) << swap1.err;
    EXPECT_EQ(swap2.exitCode, 0) << swap2.err;
    for (const std::string& state : CacheStates("s2.json")) EXPECT_EQ(state, "hit");
    ExpectSameFiles("s1", "s2");

    // With the environment variable in place of the keyword.
    const ProcessResult env = Convert("o3", "", {}, {"ASSETPROC_LOG=", "ASSETPROC_CACHE=" + m_dir / "c"});
    EXPECT_EQ(env.exitCode, 0);
    EXPECT_EQ(CacheStates("o3.json"), kAllHit);
}

// A changed input, platform or option word is another key; its first run stores.
TEST_F(CacheRun, WhatChangesTheKeyMisses)
{
    ASSERT_EQ(Convert("o1", "c").exitCode, 0);
    ASSERT_EQ(Convert("x360", "c", {"-platform", "x360"}).exitCode, 0);
    EXPECT_EQ(CacheStates("x360.json"), kAllStored);
    const std::string evt = ReadFileOr(m_dir / "in/footsteps.evt");
    ASSERT_TRUE(WriteFile(m_dir / "in/footsteps.evt", evt + " "));
    ASSERT_EQ(Convert("changed", "c").exitCode, 0);
    std::vector<std::string> expected = kAllHit;
    expected[2] = "stored";
    EXPECT_EQ(CacheStates("changed.json"), expected);
    // The byte swap reads the option word byteswapgff: the same file as a mesh is another key.
    ASSERT_EQ(Go({"-outdir", "b", "-cache", "c", "-report", "b.json", "byteswapgff", "o1/footsteps.evt"}).exitCode, 0);
    EXPECT_EQ(CacheStates("b.json"), std::vector<std::string>{"stored"});
}

// Two output folders share one cache; -plan tells which inputs are not current.
TEST_F(CacheRun, PlanListsWhatIsNotCurrent)
{
    ProcessResult plan = Go({"-plan", "-outdir", "o1", "-cache", "c", "mmdtogff", "in/footsteps.evt", "in/walk.ani.xml"});
    EXPECT_EQ(plan.out, "in/footsteps.evt\nin/walk.ani.xml\n");
    ASSERT_EQ(Convert("o1", "c").exitCode, 0);
    plan = Go({"-plan", "-outdir", "o1", "-cache", "c", "mmdtogff", "in/footsteps.evt", "in/walk.ani.xml"});
    EXPECT_EQ(plan.out, "");
    EXPECT_EQ(plan.exitCode, 0);
    // Another platform into the same folder: not current, whatever the files' times say.
    plan = Go({"-plan", "-outdir", "o1", "-platform", "ps3", "-cache", "c", "in/footsteps.evt"});
    EXPECT_EQ(plan.out, "in/footsteps.evt\n");
    // An output changed by hand is not current either.
    ASSERT_TRUE(WriteFile(m_dir / "o1/walk.gad", "edited"));
    plan = Go({"-plan", "-outdir", "o1", "-cache", "c", "in/footsteps.evt", "in/walk.ani.xml"});
    EXPECT_EQ(plan.out, "in/walk.ani.xml\n");
}

// A damaged or truncated entry is never served: the input is converted again and stored over.
TEST_F(CacheRun, DamagedEntriesAreConvertedOver)
{
    ASSERT_EQ(Convert("good", "c").exitCode, 0);
    struct Damage {
        const char* name;
        std::function<void(const fs::path&)> apply; // on one file of c/cas or c/ac
        const char* folder;
    };
    const std::vector<Damage> damages = {
        {"blob truncated", [](const fs::path& p) { fs::resize_file(p, fs::file_size(p) / 2); }, "cas"},
        {"blob byte flipped", [](const fs::path& p) {
             std::string b = ReadFileOr(p.string());
             b[b.size() / 2] ^= 0x20;
             WriteFile(p.string(), b);
         }, "cas"},
        {"blob gone", [](const fs::path& p) { fs::remove(p); }, "cas"},
        {"manifest garbage", [](const fs::path& p) { WriteFile(p.string(), "{not json"); }, "ac"},
    };
    int round = 0;
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.name);
        for (const auto& e : fs::directory_iterator(m_dir / (std::string("c/") + d.folder))) d.apply(e.path());
        const std::string out = "r" + std::to_string(round++);
        const ProcessResult r = Convert(out, "c");
        EXPECT_EQ(r.exitCode, 0) << r.err;
        ExpectSameFiles("good", out);
        EXPECT_EQ(CacheStates(out + ".json"), kAllStored);
        EXPECT_NE(r.err.find("assetproc: warning: a damaged entry of the cache"), std::string::npos) << r.err;
        // Stored over: the next run hits.
        const ProcessResult again = Convert(out + "b", "c");
        EXPECT_EQ(CacheStates(out + "b.json"), kAllHit);
    }
}

// Two processes converting the same inputs into one cache at once leave good entries.
TEST_F(CacheRun, ConcurrentWritersLeaveGoodEntries)
{
    ASSERT_EQ(Convert("plain", "").exitCode, 0);
    for (int round = 0; round < 20; ++round) {
        const std::string cache = "c" + std::to_string(round);
        ProcessResult a, b;
        std::thread other([&] { b = Convert("b" + std::to_string(round), cache); });
        a = Convert("a" + std::to_string(round), cache);
        other.join();
        ASSERT_EQ(a.exitCode, 0) << a.err;
        ASSERT_EQ(b.exitCode, 0) << b.err;
        const std::string check = "check" + std::to_string(round);
        ASSERT_EQ(Convert(check, cache).exitCode, 0);
        EXPECT_EQ(CacheStates(check + ".json"), kAllHit) << round;
        ExpectSameFiles("plain", check);
        for (const auto& e : fs::directory_iterator(m_dir / (cache + "/cas")))
            EXPECT_EQ(e.path().filename().string().find(".tmp-"), std::string::npos) << "no temporary file is left";
    }
}

TEST_F(CacheRun, FolderUpkeep)
{
    ASSERT_EQ(Convert("o1", "c").exitCode, 0);
    const std::string tool = fs::path(AssetProcPath()).parent_path() / "tools/assetproc-cache/assetproc-cache";
    ProcessResult stats = RunProgram({tool, "stats", m_dir / "c"});
    EXPECT_EQ(stats.exitCode, 0);
    uint64_t bytes = 0, blobs = 0;
    for (const char* sub : {"ac", "cas"})
        for (const auto& e : fs::directory_iterator(m_dir / (std::string("c/") + sub))) {
            bytes += fs::file_size(e.path());
            blobs += std::string(sub) == "cas";
        }
    EXPECT_EQ(stats.out, std::to_string(kSamples.size()) + " entries, " + std::to_string(blobs) + " blobs, " +
                             std::to_string(bytes) + " bytes\n");
    // The entry used last survives a prune to about its own size; the others go, and so do the
    // blobs nobody names.
    ASSERT_EQ(Go({"-outdir", "o2", "-cache", "c", "in/footsteps.evt"}).exitCode, 0); // used last (a hit)
    for (const auto& e : fs::directory_iterator(m_dir / "c/ac"))
        fs::last_write_time(e.path(), fs::last_write_time(e.path()) - std::chrono::hours(1));
    ASSERT_EQ(Go({"-outdir", "o3", "-cache", "c", "in/footsteps.evt"}).exitCode, 0);
    // The size of the newest entry: its manifest and the bytes it names.
    fs::path newest;
    for (const auto& e : fs::directory_iterator(m_dir / "c/ac"))
        if (newest.empty() || fs::last_write_time(e.path()) > fs::last_write_time(newest)) newest = e.path();
    const nlohmann::json manifest = nlohmann::json::parse(ReadFileOr(newest.string()));
    uint64_t entrySize = fs::file_size(newest);
    for (const nlohmann::json& o : manifest["outputs"]) entrySize += o["bytes"].get<uint64_t>();
    const ProcessResult pruned = RunProgram({tool, "prune", m_dir / "c", std::to_string(entrySize)});
    EXPECT_EQ(pruned.exitCode, 0);
    EXPECT_EQ(pruned.out, "1 entries, 1 blobs, " + std::to_string(entrySize) + " bytes\n");
    ASSERT_EQ(Convert("o4", "c").exitCode, 0);
    std::vector<std::string> expected = kAllStored;
    expected[2] = "hit";
    EXPECT_EQ(CacheStates("o4.json"), expected);
    EXPECT_EQ(RunProgram({tool, "prune", m_dir / "c", "lots"}).exitCode, 2);
}

// ---- The HTTP store, against a real nginx with WebDAV PUT ---------------------------------

int FreePort()
{
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t n = sizeof a;
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &n);
    close(s);
    return ntohs(a.sin_port);
}

class Nginx {
public:
    explicit Nginx(const std::string& dir) : m_dir(dir), m_port(FreePort())
    {
        fs::create_directories(m_dir + "/root");
        std::ofstream(m_dir + "/nginx.conf")
            // Workers as the test's own user: the test folder is private (mode 0700).
            << (geteuid() == 0 ? "user root root;\n" : "")
            << "daemon on; pid " << m_dir << "/nginx.pid; error_log " << m_dir << "/error.log;\n"
            << "events { worker_connections 64; }\n"
            << "http { access_log off; client_body_temp_path " << m_dir << "/body; proxy_temp_path " << m_dir << "/proxy;\n"
            << "  fastcgi_temp_path " << m_dir << "/fcgi; uwsgi_temp_path " << m_dir << "/uwsgi; scgi_temp_path " << m_dir << "/scgi;\n"
            << "  server { listen 127.0.0.1:" << m_port << "; root " << m_dir << "/root; client_max_body_size 0;\n"
            << "    location / { dav_methods PUT; create_full_put_path on; } } }\n";
        const ProcessResult r = RunProgram({"/usr/sbin/nginx", "-p", m_dir, "-e", m_dir + "/error.log", "-c", m_dir + "/nginx.conf"});
        m_started = r.exitCode == 0;
        m_error = r.err;
    }
    ~Nginx() { Stop(); }
    void Stop()
    {
        const std::string pid = ReadFileOr(m_dir + "/nginx.pid", "");
        if (pid.empty()) return;
        const pid_t p = static_cast<pid_t>(std::stol(pid));
        kill(p, SIGTERM); // by its own process id
        for (int i = 0; i < 200 && kill(p, 0) == 0; ++i) usleep(10000);
        fs::remove(m_dir + "/nginx.pid");
    }
    bool Started() const { return m_started; }
    const std::string& Error() const { return m_error; }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(m_port) + "/cache"; }
    std::string Root() const { return m_dir + "/root"; }

private:
    std::string m_dir;
    int m_port;
    bool m_started = false;
    std::string m_error;
};

TEST_F(CacheRun, HttpStoreAgainstNginx)
{
    if (!fs::exists("/usr/sbin/nginx")) GTEST_SKIP() << "nginx is not installed (test.sh installs nginx-light)";
    Nginx server(m_dir / "nginx");
    ASSERT_TRUE(server.Started()) << server.Error();
    ProcessResult r = Convert("o1", server.Url());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(CacheStates("o1.json"), kAllStored);
    EXPECT_TRUE(fs::is_directory(server.Root() + "/cache/ac"));
    EXPECT_TRUE(fs::is_directory(server.Root() + "/cache/cas"));
    r = Convert("o2", server.Url());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(CacheStates("o2.json"), kAllHit);
    ExpectSameFiles("o1", "o2");
    EXPECT_EQ(r.err.find("assetproc: warning"), std::string::npos) << r.err;

    // The server gone: every input converts locally, with one warning, exit 0.
    server.Stop();
    r = Convert("o3", server.Url());
    EXPECT_EQ(r.exitCode, 0) << r.err;
    ExpectSameFiles("o1", "o3");
    size_t warnings = 0;
    for (size_t at = 0; (at = r.err.find("assetproc: warning: the cache server", at)) != std::string::npos; ++at) ++warnings;
    EXPECT_EQ(warnings, 1u) << r.err;
    EXPECT_NE(r.err.find("cannot be reached"), std::string::npos) << r.err;
}

// A server that accepts and never answers, and one that answers garbage: bounded waits, local
// conversions, one warning each.
TEST_F(CacheRun, SlowAndGarbageServers)
{
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    socklen_t n = sizeof a;
    getsockname(listener, reinterpret_cast<sockaddr*>(&a), &n);
    ASSERT_EQ(listen(listener, 16), 0);
    const std::string url = "http://127.0.0.1:" + std::to_string(ntohs(a.sin_port)) + "/c";

    // Silent: connections are accepted by the kernel's backlog and never answered.
    ProcessResult r = Convert("slow", url, {}, {"ASSETPROC_LOG=", "ASSETPROC_CACHE=", "ASSETPROC_CACHE_TIMEOUT=0.5"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("assetproc: warning: the cache server [" + url + "] cannot be reached"), std::string::npos) << r.err;
    EXPECT_EQ(CacheStates("slow.json"), std::vector<std::string>(kSamples.size(), "miss"));

    // Garbage: every request answered with 200 and bytes that are no manifest.
    std::atomic<bool> stop{false};
    std::thread garbage([&] {
        while (!stop) {
            const int c = accept(listener, nullptr, nullptr);
            if (c < 0) break;
            char buffer[4096];
            (void)!read(c, buffer, sizeof buffer);
            const char reply[] = "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nConnection: close\r\n\r\n{junk";
            (void)!write(c, reply, sizeof reply - 1);
            close(c);
        }
    });
    r = Convert("junk", url, {}, {"ASSETPROC_LOG=", "ASSETPROC_CACHE=", "ASSETPROC_CACHE_TIMEOUT=2"});
    stop = true;
    shutdown(listener, SHUT_RDWR);
    close(listener);
    garbage.join();
    EXPECT_EQ(r.exitCode, 0) << r.err;
    ASSERT_EQ(Convert("plain", "").exitCode, 0);
    ExpectSameFiles("plain", "junk");
    EXPECT_NE(r.err.find("assetproc: warning: a damaged entry of the cache"), std::string::npos) << r.err;
}

} // namespace
