// The Windows system layer: both separators, names beyond the ANSI code page and the classic
// path limit, the output group's replace and keep-copy steps, folders, devices, the arguments.
#include "platform/Platform.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace TestSupport;

namespace {

// Converts UTF-8 test paths to the UTF-16 that the platform calls take.
std::u16string U(const std::string& utf8)
{
    return Platform::Utf8ToUtf16(utf8);
}

std::string Backslashed(std::string path)
{
    // Turns every forward slash into a backslash, so the same path can be tried with either
    // separator.
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
}

// Writes through the platform file calls rather than the test helpers. It returns true only when
// every byte was written with no error, and the handle is closed either way.
bool WriteThrough(const std::string& path, const std::string& bytes)
{
    int error = 0;
    const Platform::FileHandle f = Platform::FileOpen(U(path), Platform::OpenMode::WriteTruncate, &error);
    if (f == Platform::kInvalidFile) return false;
    const bool ok = Platform::FileWrite(f, bytes.data(), bytes.size(), &error) == bytes.size() && error == 0;
    Platform::FileClose(f);
    return ok;
}

std::string ReadThrough(const std::string& path)
{
    std::string bytes;
    // A fixed marker stands for a failed read, so an empty file and an unreadable one compare
    // differently.
    return Platform::ReadWholeFile(U(path), bytes) ? bytes : "<unreadable>";
}

} // namespace

TEST(WindowsPaths, EitherSeparatorAndNamesOutsideTheCodePageNameTheSameFile)
{
    TempDir dir;
    // Each file holds its own name, so reading back the wrong file shows up as a mismatch.
    const std::string names[] = {"plain.evt", "caf\xC3\xA9 \xE2\x82\xAC.evt", "\xE6\xA8\xA1\xE5\x9E\x8B.ani.xml",
                                 "\xF0\x9F\x98\x80.anb"};
    for (const std::string& name : names) {
        const std::string slashed = dir / name;
        ASSERT_TRUE(WriteThrough(slashed, name)) << name;
        EXPECT_EQ(ReadThrough(Backslashed(slashed)), name);
        Platform::FileId a, b;
        ASSERT_TRUE(Platform::GetFileId(U(slashed), &a));
        // sub does not exist, so this id only matches if the ".." step is resolved in the path
        // text before the file is looked up.
        ASSERT_TRUE(Platform::GetFileId(U(Backslashed(dir.Path()) + "\\sub\\..\\" + name), &b)) << name;
        EXPECT_EQ(a, b) << name;
    }
    std::vector<std::string> listed;
    ASSERT_TRUE(Platform::EnumerateFiles(U(Backslashed(dir.Path())),
                                         [&](std::u16string_view n) { listed.push_back(Platform::Utf16ToUtf8(n)); }));
    std::sort(listed.begin(), listed.end());
    // The listing must hold exactly the four names, each converted back to the same UTF-8.
    std::vector<std::string> expected(std::begin(names), std::end(names));
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(listed, expected);
}

TEST(WindowsPaths, PathsBeyondTheClassicLimitWork)
{
    TempDir dir;
    std::string folder = dir.Path();
    // Each step adds a 61-character segment and must create it, so folders get made at every
    // length past the classic 260-character limit, up to at least 400.
    while (folder.size() < 400) {
        folder += "/" + std::string(60, 'd');
        int error = 0;
        bool exists = false;
        ASSERT_TRUE(Platform::CreateFolder(U(folder), &error, &exists)) << folder.size() << ": error " << error;
    }
    // A name of 204 characters on a folder of 400 or more makes a path longer than 600.
    const std::string file = folder + "/" + std::string(200, 'n') + ".gff";
    ASSERT_GT(file.size(), 600u);
    ASSERT_TRUE(WriteThrough(file, "long")) << file.size();
    EXPECT_EQ(ReadThrough(Backslashed(file)), "long");
    int64_t size = 0, modified = 0;
    EXPECT_TRUE(Platform::GetFileSizeAndTime(U(file), &size, &modified));
    EXPECT_EQ(size, 4);
    int error = 0;
    bool exists = false;
    // Creating a folder that exists reports failure and sets exists, which lets callers tell the
    // two cases apart.
    EXPECT_FALSE(Platform::CreateFolder(U(folder), &error, &exists));
    EXPECT_TRUE(exists);
}

TEST(WindowsFiles, ReplacingKeepsTheOldFileUntilTheNewOneIsRenamedAndACopyPutsItBack)
{
    TempDir dir;
    const std::string target = dir / "walk.ani";
    ASSERT_TRUE(WriteThrough(target, "old"));
    int error = 0;
    std::u16string temp, final;
    // The writes go to a temporary file, and temp and final receive its name and the target's
    // name.
    const Platform::FileHandle f = Platform::FileOpenReplacing(U(Backslashed(target)), &error, &temp, &final);
    ASSERT_NE(f, Platform::kInvalidFile) << error;
    ASSERT_EQ(Platform::FileWrite(f, "new", 3, &error), 3u);
    Platform::FileClose(f);
    EXPECT_EQ(ReadThrough(target), "old") << "the old file stays whole until the rename";
    std::u16string copy;
    // The copy is taken before the replace, while final still holds the old bytes.
    ASSERT_TRUE(Platform::FileKeepCopy(final, &copy, &error)) << error;
    ASSERT_FALSE(copy.empty());
    ASSERT_TRUE(Platform::FileReplace(temp, final, &error)) << error;
    EXPECT_EQ(ReadThrough(target), "new");
    EXPECT_EQ(ReadThrough(Platform::Utf16ToUtf8(copy)), "old") << "the copy is the previous file";
    // The replace moves the temporary file, so none is left behind.
    EXPECT_FALSE(Platform::PathExists(temp));
    // Putting the previous version back, as a failed group does.
    ASSERT_TRUE(Platform::FileReplace(copy, final, &error)) << error;
    EXPECT_EQ(ReadThrough(target), "old");
    // No previous file: nothing to keep, and that is no failure.
    EXPECT_TRUE(Platform::FileKeepCopy(U(dir / "missing.gad"), &copy, &error));
    EXPECT_TRUE(copy.empty());
    EXPECT_EQ(error, 0);
}

TEST(WindowsFiles, TemporaryNamesStayWithinTheNameLimitAndKeepWholeCharacters)
{
    // The suffix is ".tmp-" then the number, and both separators are left as given.
    const std::string suffixed = Platform::TemporaryName("out\\x360/walk.ani", 7);
    EXPECT_EQ(suffixed.rfind("out\\x360/walk.ani.tmp-", 0), 0u) << suffixed;
    std::string longName;
    // 200 bytes plus 50 makes 250, so the suffix pushes the name past 255 and it has to be cut.
    for (int i = 0; i < 100; ++i) longName += "\xC3\xA9"; // 200 bytes, 100 characters
    longName += std::string(50, 'x');
    const std::string temp = Platform::TemporaryName("dir\\" + longName, 12345);
    // Drops "dir\\" to look at the file name alone.
    const std::string name = temp.substr(4);
    EXPECT_LE(name.size(), 255u);
    EXPECT_EQ(Platform::Utf16ToUtf8(Platform::Utf8ToUtf16(name)), name);
    // A cut inside a two-byte character would leave a lone byte, which decodes to a unit of the
    // 0xDC00 + byte form.
    EXPECT_EQ(Platform::Utf8ToUtf16(name).find_first_of(u"\xDC80\xDC81\xDCC3\xDCA9"), std::u16string::npos)
        << "no character is cut in half";
}

TEST(WindowsFiles, FoldersAndDevicesAreNotReadAsFiles)
{
    TempDir dir;
    ASSERT_TRUE(MakeDirs(dir / "folder.evt"));
    struct Case {
        std::string path;
        const char* what;
    };
    const Case cases[] = {{dir / "folder.evt", "a folder"}, {"NUL", "the null device"}};
    int consoleError = 0;
    // The console is only checked to fail; which error it gives is left open.
    EXPECT_EQ(Platform::FileOpen(u"CON", Platform::OpenMode::ReadExisting, &consoleError), Platform::kInvalidFile)
        << "the console is not read as a file";
    for (const Case& c : cases) {
        int error = 0;
        EXPECT_EQ(Platform::FileOpen(U(c.path), Platform::OpenMode::ReadExisting, &error), Platform::kInvalidFile) << c.what;
        EXPECT_TRUE(Platform::IsNotRegularFileError(error)) << c.what << ": error " << error;
    }
    int error = 0;
    std::u16string temp, final;
    EXPECT_EQ(Platform::FileOpenReplacing(U(dir / "folder.evt"), &error, &temp, &final), Platform::kInvalidFile);
    EXPECT_TRUE(Platform::IsNotRegularFileError(error));
    // A missing file gives an ordinary error, not a not-regular-file one, and that error still has
    // a text.
    EXPECT_EQ(Platform::FileOpen(U(dir / "none.evt"), Platform::OpenMode::ReadExisting, &error), Platform::kInvalidFile);
    EXPECT_FALSE(Platform::IsNotRegularFileError(error));
    EXPECT_FALSE(Platform::ErrorText(error).empty());
}

TEST(WindowsProcess, ArgumentsArriveAsUtf8FromTheWideCommandLine)
{
    TempDir dir;
    const std::string name = "caf\xC3\xA9 \xE6\xA8\xA1 \xF0\x9F\x98\x80.evt";
    ASSERT_TRUE(WriteFile(dir / name, "<EventList/>"));
    // The tool runs in dir with the name as its last argument, and its output must echo that name
    // byte for byte.
    const ProcessResult r = RunAssetProc({"-outdir", "out\\x360", "-platform", "x360", name}, dir.Path());
    EXPECT_NE(r.out.find("Processing [" + name + "]"), std::string::npos) << r.out << r.err;
}
