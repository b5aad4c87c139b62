// What is built on the file calls alone, the same on both systems.
#include "platform/Platform.h"

namespace Platform {

bool ReadWholeFile(std::u16string_view path, std::string& outBytes)
{
    int error = 0;
    const FileHandle f = FileOpen(path, OpenMode::ReadExisting, &error);
    if (f == kInvalidFile) return false;
    const int64_t size = FileSize(f);
    bool ok = size >= 0;
    if (ok) {
        outBytes.resize(static_cast<size_t>(size));
        const size_t got = FileRead(f, outBytes.data(), outBytes.size(), &error);
        outBytes.resize(got);
        ok = error == 0;
    }
    FileClose(f);
    return ok;
}

} // namespace Platform
