/*
 * Tests FileAccess reading and writing on a POSIX system. They cover folder creation along output
 * paths with either separator, failure warnings in the log, reserved room that never shows in the
 * file, the defaults an invalid object answers with, BOM placement and non-UTF-8 paths. They also
 * cover OutputGroup, whose members are replaced together at Commit or not at all. Two helpers test
 * folders with stat and write a whole string through FileAccess.
 */
#include "base/FileAccess.h"
#include "LogCapture.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include "platform/Platform.h"

#include <sys/resource.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

using namespace TestSupport;

namespace {

// True only when stat succeeds and reports a directory; a missing path gives false.
bool IsFolder(const std::string& path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Opens with create-always, which replaces any existing file, and writes the bytes as 1-byte
// elements. True only when Write reports every byte; the file is closed when `f` leaves scope.
bool WriteThrough(const std::string& path, const std::string& bytes)
{
    FileAccess f(VxString(path), FileAccess::kGenericWrite, FileAccess::kCreateAlways);
    if (!f.IsValid()) return false;
    return f.Write(bytes.data(), 1, static_cast<uint32_t>(bytes.size())) == bytes.size();
}

} // namespace

TEST(FileAccess, WriteCreatesEveryMissingFolder)
{
    TempDir dir;
    // Backslashes act as folder separators: each file is read back at the path with forward
    // slashes, so "win\\x\\y.bin" lands in win/x.
    for (const std::string rel : {"out/a/b/file.msh", "win\\x\\y.bin", "mixed/p\\q/r.gff"}) {
        SCOPED_TRACE(rel);
        ASSERT_TRUE(WriteThrough(dir / rel, "bytes"));
        std::string normal = rel;
        for (char& c : normal)
            if (c == '\\') c = '/';
        EXPECT_EQ(ReadFileOr(dir / normal), "bytes");
    }
    EXPECT_TRUE(IsFolder(dir / "out/a/b"));
    // A trailing slash is accepted, and the second call shows that a folder that already exists is
    // not an error.
    EXPECT_TRUE(FileAccess::MakeDirectory(VxString(dir / "m/n/"), true));
    EXPECT_TRUE(IsFolder(dir / "m/n"));
    EXPECT_TRUE(FileAccess::MakeDirectory(VxString(dir / "m/n"), true)) << "existing folders are fine";
}

TEST(FileAccess, WriteBelowAFileFailsCleanly)
{
    TempDir dir;
    ASSERT_TRUE(WriteFile(dir / "blocker", "keep me"));
    std::vector<std::u16string> lines;
    {
        LogLinesOf<std::u16string> log;
        // "blocker" is a regular file, so the folder blocker/sub cannot be made. The write fails,
        // the file keeps its bytes, and the first captured line carries the warning with the
        // quoted path and an error code.
        EXPECT_FALSE(WriteThrough(dir / "blocker/sub/out.gff", "x"));
        lines = log.lines;
    }
    EXPECT_EQ(ReadFileOr(dir / "blocker"), "keep me");
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines[0].find(u"WARNING: Unable to create directory \""), std::u16string::npos);
    EXPECT_NE(lines[0].find(u"\".  Error code = "), std::u16string::npos);
}

TEST(FileAccess, ReplaceReadSizeAndStatistics)
{
    TempDir dir;
    const std::string path = dir / "f.bin";
    ASSERT_TRUE(WriteThrough(path, "a much longer first version"));
    ASSERT_TRUE(WriteThrough(path, "short"));
    EXPECT_EQ(ReadFileOr(path), "short") << "an existing output is replaced";

    // The counters are reset here so bytesRead covers only the 5 bytes read below.
    FileAccess::ResetStatistics();
    FileAccess in(VxString(path), FileAccess::kGenericRead, FileAccess::kOpenExisting);
    ASSERT_TRUE(in.IsValid());
    EXPECT_EQ(in.GetSize(), 5u);
    char buffer[8] = {};
    EXPECT_EQ(in.Read(buffer, 1, 5), 5u);
    EXPECT_EQ(std::string(buffer, 5), "short");
    EXPECT_EQ(in.Tell(), 5u);
    EXPECT_EQ(FileAccess::GetStatistics().bytesRead, 5u);
}

TEST(FileAccess, ReservedRoomNeverShowsInTheFile)
{
    // Room set aside (by hand, or by a first write of a megabyte) is not part of the file: it
    // holds exactly what was written, over an older and longer version too.
    TempDir dir;
    const std::string path = dir / "f.bin";
    // The 3 MiB older version is longer than every case's output, so any old bytes left past the
    // new end would show.
    const std::string older(3u << 20, 'o');
    // kReserveFrom + 3 bytes ending in 'e', so a lost or padded tail changes the comparison.
    std::string big(FileAccess::kReserveFrom + 3, 'b');
    big.back() = 'e';
    const struct {
        const char* name;
        uint64_t reserve; // 0: none asked for
        std::vector<std::string> writes;
    } cases[] = {
        {"reserved more than written", 4u << 20, {"abc", "def"}},
        {"reserved, nothing written", 1u << 20, {}},
        {"a first write of a megabyte, then a small one", 0, {big, "tail"}},
        {"a small first write, then a megabyte", 0, {"head", big}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(WriteThrough(path, older));
        std::string expected;
        {
            FileAccess f(VxString(path), FileAccess::kGenericWrite, FileAccess::kCreateAlways);
            ASSERT_TRUE(f.IsValid());
            if (c.reserve) f.Reserve(c.reserve); // the system may say no: the file is the same
            for (const std::string& w : c.writes) {
                ASSERT_EQ(f.Write(w.data(), 1, static_cast<uint32_t>(w.size())), w.size());
                expected += w;
            }
        }
        // Compared with == rather than EXPECT_EQ so that a failure prints only the size, not
        // megabytes of content.
        EXPECT_TRUE(ReadFileOr(path) == expected) << ReadFileOr(path).size() << " bytes";
    }
}

TEST(FileAccess, EmptyFileReadsNothingWithoutError)
{
    TempDir dir;
    ASSERT_TRUE(WriteFile(dir / "empty", ""));
    LogLinesOf<std::u16string> log;
    FileAccess in(VxString(dir / "empty"), FileAccess::kGenericRead, FileAccess::kOpenExisting);
    char c = 0;
    EXPECT_EQ(in.GetSize(), 0u);
    EXPECT_EQ(in.Read(&c, 1, 0), 0u);
    EXPECT_TRUE(log.lines.empty());
}

TEST(FileAccess, InvalidObjectAnswersWithDefaults)
{
    TempDir dir;
    FileAccess missing(VxString(dir / "absent"), FileAccess::kGenericRead, FileAccess::kOpenExisting);
    EXPECT_FALSE(missing.IsValid());
    // An invalid object answers size and position queries with the all-ones 32-bit value, and
    // reads, writes, flushes and BOM writes all fail.
    EXPECT_EQ(missing.GetSize(), 0xFFFFFFFFu);
    EXPECT_EQ(missing.Tell(), 0xFFFFFFFFu);
    char c = 0;
    EXPECT_EQ(missing.Read(&c, 1, 1), 0u);
    EXPECT_EQ(missing.Write(&c, 1, 1), 0u);
    EXPECT_FALSE(missing.Flush());
    EXPECT_FALSE(missing.WriteUnicodeBOM());
    FileAccess empty(VxString(), FileAccess::kGenericWrite, FileAccess::kCreateAlways);
    EXPECT_FALSE(empty.IsValid());
    // Opening a folder's path fails even for reading.
    FileAccess folder(VxString(dir.Path()), FileAccess::kGenericRead, FileAccess::kOpenExisting);
    EXPECT_FALSE(folder.IsValid()) << "a folder is not a file";
}

TEST(FileAccess, UnicodeBomOnlyAtTheStart)
{
    TempDir dir;
    FileAccess f(VxString(dir / "bom.txt"), FileAccess::kGenericWrite, FileAccess::kCreateAlways);
    // The first call writes the two bytes FF FE at offset 0; the second fails because the file is
    // no longer at its start.
    EXPECT_TRUE(f.WriteUnicodeBOM());
    EXPECT_FALSE(f.WriteUnicodeBOM());
    EXPECT_TRUE(f.Flush());
    f.Close();
    EXPECT_EQ(ReadFileOr(dir / "bom.txt"), std::string("\xFF\xFE"));
}

TEST(FileAccess, NonAsciiAndInvalidUtf8Paths)
{
    TempDir dir;
    // The first name holds multibyte UTF-8 characters. The second holds bytes 0xFF 0xFE, which are
    // not valid UTF-8 and must reach the system unchanged.
    for (const std::string name : {"\xE6\x97\xA5\xE6\x9C\xAC/\xC3\xA9.gff", "raw\xFF\xFE/x.gff"}) {
        ASSERT_TRUE(WriteThrough(dir / name, "ok"));
        EXPECT_EQ(ReadFileOr(dir / name), "ok") << "the system sees the same bytes";
    }
}

// A group whose second rename fails after the first file was replaced puts the first file's
// previous version back (and removes a member that is new): no mixed set, nothing temporary
// left. Without the failure every member is replaced.
TEST(FileAccess, GroupThatFailsHalfWayPutsThePreviousFilesBack)
{
    TempDir dir;
    ASSERT_TRUE(WriteFile(dir / "a.out", "old a"));
    // The blocked pass runs first in the same folder. It must leave only a.out with "old a", so
    // the unblocked pass starts from that state.
    for (const bool blocked : {true, false}) {
        SCOPED_TRACE(blocked);
        {
            OutputGroup group;
            for (const char* name : {"a.out", "new.out", "b.out"}) {
                // A group member writes to a temporary file named after its target plus ".tmp-",
                // as the listing below shows. Its target is replaced only when Commit runs.
                FileAccess f(VxString(dir / name), FileAccess::kGenericWrite, FileAccess::kCreateAlways, &group);
                ASSERT_TRUE(f.IsValid());
                ASSERT_EQ(f.Write("new", 1, 3), 3u);
            }
            // b.out's temporary file disappears before the commit: its rename fails.
            if (blocked) {
                for (const std::string& name : ListFolder(dir.Path())) {
                    // rfind starting at position 0 is a prefix test on the file name.
                    if (name.rfind("b.out.tmp-", 0) == 0) {
                        ASSERT_EQ(std::remove((dir / name).c_str()), 0);
                    }
                }
            }
            std::vector<std::u16string> lines;
            {
                LogLinesOf<std::u16string> log;
                // The warning is captured while Commit runs, so the first line of this scope is
                // the rename failure.
                EXPECT_EQ(group.Commit(), !blocked);
                lines = log.lines;
            }
            EXPECT_EQ(group.HasFailed(), blocked);
            if (blocked) {
                ASSERT_FALSE(lines.empty());
                EXPECT_NE(lines[0].find(u"Unable to replace file"), std::u16string::npos);
            }
        }
        EXPECT_EQ(ReadFileOr(dir / "a.out"), blocked ? "old a" : "new");
        EXPECT_EQ(ReadFileOr(dir / "new.out"), blocked ? "<missing>" : "new");
        if (blocked) {
            // After the rollback the folder holds only a.out: new.out was removed and no temporary
            // file is left.
            EXPECT_EQ(ListFolder(dir.Path()), std::vector<std::string>{"a.out"});
        } else {
            EXPECT_EQ(ReadFileOr(dir / "b.out"), "new");
            // Three files, and no temporary ones, once every member is replaced.
            EXPECT_EQ(ListFolder(dir.Path()).size(), 3u);
        }
    }
}

// The group's contract: once a member has failed (it could not be opened, or a write came up
// short), Commit returns false and puts nothing in place, whatever the other members hold; the
// group leaves no temporary file behind.
TEST(FileAccess, GroupWithAFailedMemberCommitsNothing)
{
    const char* const failures[] = {"member not opened", "member's write came up short"};
    for (const char* failure : failures) {
        SCOPED_TRACE(failure);
        TempDir dir;
        ASSERT_TRUE(WriteFile(dir / "kept.out", "old"));
        ASSERT_TRUE(WriteFile(dir / "blocker", "a file"));
        {
            // Swallows the failed member's warning so that it does not reach the process log.
            LogLines quiet; // the failed member's warning
            OutputGroup group;
            {
                FileAccess good(VxString(dir / "kept.out"), FileAccess::kGenericWrite, FileAccess::kCreateAlways, &group);
                ASSERT_TRUE(good.IsValid());
                ASSERT_EQ(good.Write("new", 1, 3), 3u);
            }
            // The loop walks this same array, so comparing pointers picks the first case.
            if (failure == failures[0]) {
                FileAccess bad(VxString(dir / "blocker/sub.out"), FileAccess::kGenericWrite, FileAccess::kCreateAlways, &group);
                EXPECT_FALSE(bad.IsValid());
            } else {
                // The process's file-size limit cuts the write short (EFBIG, not SIGXFSZ).
                Platform::IgnoreFileSizeSignal();
                FileAccess bad(VxString(dir / "short.out"), FileAccess::kGenericWrite, FileAccess::kCreateAlways, &group);
                ASSERT_TRUE(bad.IsValid());
                rlimit before {};
                ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
                rlimit small = before;
                // A 4-byte limit cuts the 10-byte write short. Because the signal is ignored, the
                // write returns a short count instead of ending the process.
                small.rlim_cur = 4;
                ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
                const uint32_t written = bad.Write("0123456789", 1, 10);
                // The old limit is restored before any check, so a failed check cannot leave the
                // limit in place.
                ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &before), 0);
                EXPECT_LT(written, 10u);
            }
            {
                // A member that joins after the failure still belongs to the group and is not put
                // in place either.
                FileAccess late(VxString(dir / "late.out"), FileAccess::kGenericWrite, FileAccess::kCreateAlways, &group);
                ASSERT_EQ(late.Write("late", 1, 4), 4u);
            }
            EXPECT_TRUE(group.HasFailed());
            EXPECT_FALSE(group.Commit());
            // The failed state persists: a second Commit also fails and still puts nothing in
            // place.
            EXPECT_FALSE(group.Commit()) << "and again";
            EXPECT_EQ(ReadFileOr(dir / "kept.out"), "old");
        }
        // Only kept.out with its old bytes and blocker remain; short.out and late.out never
        // appear.
        EXPECT_EQ(ListFolder(dir.Path()).size(), 2u) << "kept.out and blocker only, no temporary file";
        EXPECT_EQ(ReadFileOr(dir / "kept.out"), "old");
        EXPECT_EQ(ReadFileOr(dir / "late.out"), "<missing>");
        EXPECT_EQ(ReadFileOr(dir / "short.out"), "<missing>");
    }
}
