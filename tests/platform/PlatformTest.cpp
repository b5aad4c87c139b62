/*
 * Checks the platform layer on a system with symbolic links and /proc. UTF-8 and UTF-16 conversion
 * must round-trip arbitrary bytes, and folder enumeration must report only regular files. A
 * started thread must reserve only the stack size it asks for.
 */
#include "platform/Platform.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <unistd.h>

using namespace TestSupport;

TEST(Utf, RoundTripsAnyBytes)
{
    // Valid and malformed sequences, cut-off sequences and an embedded NUL; each must come back
    // byte for byte.
    const std::string samples[] = {
        "", "ascii", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "\xFF", "\xC0\x80", "\xED\xA0\x80", "\xF4\x90\x80\x80",
        "\xE2\x82", "a\xC3", "\xED\xB2\x80", std::string("nul\0inside", 10),
    };
    for (const std::string& s : samples) EXPECT_EQ(Platform::Utf16ToUtf8(Platform::Utf8ToUtf16(s)), s);
    unsigned seed = 7;
    for (int round = 0; round < 5000; ++round) {
        std::string s(static_cast<size_t>(round % 13), '\0');
        // The fixed seed makes the 5000 random strings, of lengths 0 to 12, the same on every run;
        // each byte is the top 8 bits of the new state.
        for (char& c : s) c = static_cast<char>((seed = seed * 1664525u + 1013904223u) >> 24);
        ASSERT_EQ(Platform::Utf16ToUtf8(Platform::Utf8ToUtf16(s)), s);
    }
}

TEST(Utf, DecodesValidTextAndMarksBadBytes)
{
    EXPECT_EQ(Platform::Utf8ToUtf16("\xC3\xA9\xF0\x9F\x98\x80"), std::u16string(u"\u00E9\U0001F600"));
    // A bad byte b is kept as the unit 0xDC00 + b, which is what lets the round trip above restore
    // it.
    EXPECT_EQ(Platform::Utf8ToUtf16("a\xFF"), std::u16string(u"a\xDCFF"));
    EXPECT_EQ(Platform::Utf8ToUtf16("\xC0\x80"), std::u16string(u"\xDCC0\xDC80")) << "overlong forms are bad bytes";
}

TEST(Folders, EnumerationListsRegularFilesAndLinksToThem)
{
    TempDir dir;
    ASSERT_TRUE(MakeDirs(dir / "f/sub"));
    ASSERT_TRUE(WriteFile(dir / "f/one", "1"));
    ASSERT_TRUE(WriteFile(dir / "f/sub/deep", "2"));
    // Three links are made: one to a file, one to a folder and one to nothing. Only the first may
    // be listed, and the files inside sub must not be.
    ASSERT_EQ(symlink((dir / "f/one").c_str(), (dir / "f/link").c_str()), 0);
    ASSERT_EQ(symlink((dir / "f/sub").c_str(), (dir / "f/dirlink").c_str()), 0);
    ASSERT_EQ(symlink((dir / "nowhere").c_str(), (dir / "f/dangling").c_str()), 0);
    std::vector<std::string> names;
    Platform::EnumerateFiles(Platform::Utf8ToUtf16(dir / "f"), [&](std::u16string_view n) { names.push_back(Platform::Utf16ToUtf8(n)); });
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"link", "one"}));
    names.clear();
    // A folder that does not exist yields no names at all.
    Platform::EnumerateFiles(Platform::Utf8ToUtf16(dir / "missing"), [&](std::u16string_view) { names.push_back("?"); });
    EXPECT_TRUE(names.empty());
}

// A thread's stack reserves the size asked for, not the system's default of several MiB: the
// process's address space grows by less than a MiB while a thread of 256 KiB runs.
TEST(Threads, StackReservesTheSizeAskedFor)
{
    auto virtualKiB = [] {
        std::string status;
        EXPECT_TRUE(TestSupport::ReadFile("/proc/self/status", status));
        const size_t at = status.find("VmSize:");
        // Seven characters skip the "VmSize:" label, and strtol then reads the KiB count past the
        // spaces; a missing field gives 0.
        return at == std::string::npos ? 0L : std::strtol(status.c_str() + at + 7, nullptr, 10);
    };
    const long before = virtualKiB();
    std::atomic<bool> started{false}, release{false};
    void* thread = Platform::ThreadStart(
        [&] {
            started = true;
            while (!release) std::this_thread::yield();
        },
        256 * 1024);
    ASSERT_NE(thread, nullptr);
    while (!started) std::this_thread::yield();
    const long during = virtualKiB();
    release = true;
    Platform::ThreadJoin(thread);
    EXPECT_GT(during, before);
    EXPECT_LT(during - before, 1024) << "KiB";
}

