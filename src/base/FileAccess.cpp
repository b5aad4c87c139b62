#include "base/FileAccess.h"

#include "platform/Platform.h"
#include "base/VxLog.h"

#include <exception>

// The lines the log names for this file's reports: fixed numbers, so that an edit elsewhere in the
// file never changes what the log says.
constexpr int kLineUnableCreateDirectoryError = 22;
constexpr int kLineRegularFolderFIFODevice = 54;
constexpr int kLineUnableLockOutputsError = 103;
constexpr int kLineUnableKeepPreviousError = 126;
constexpr int kLineUnableReplaceErrorCode = 136;
constexpr int kLineUnablePutBackPrevious = 145;
constexpr int kLineUnableReplaceErrorCode2 = 188;
constexpr int kLineNoOutputBufferSupplied = 214;
constexpr int kLineErrorOccurredWhileReading = 223;
constexpr int kLineDataBufferPassedFileAccess = 232;
constexpr int kLineNoNameSuppliedFileAccess = 260;

namespace {

FileAccess::Statistics g_statistics;

bool IsSeparator(char16_t c)
{
    return c == u'\\' || c == u'/';
}

bool CreateOne(const VxString& path)
{
    int error = 0;
    bool exists = false;
    if (Platform::CreateFolder(path.View(), &error, &exists) || exists) return true;
    Log(u"FileAccess", kLineUnableCreateDirectoryError, LOG_WARNING, "Unable to create directory \"%ls\".  Error code = %d (%ls)", path, error, Platform::ErrorText(error));
    return false;
}

} // namespace

FileAccess::FileAccess(const VxString& path, uint32_t access, uint32_t disposition)
{
    if (path.IsEmpty()) return;
    Platform::OpenMode mode = Platform::OpenMode::ReadExisting;
    if (access == kAccessAsyncRead || (access & kGenericRead) != 0) {
        // Files are not locked here, so the sharing-violation retry question never arises.
        mode = Platform::OpenMode::ReadExisting;
    } else {
        const uint32_t sep = path.FindLastSeparator();
        if (sep != VxString::npos && sep > 0) MakeDirectory(path.Left(sep), true);
        switch (disposition) {
        case kCreateNew: mode = Platform::OpenMode::WriteCreateNew; break;
        case kCreateAlways: mode = Platform::OpenMode::WriteTruncate; break;
        case kOpenAlways: mode = Platform::OpenMode::WriteAlways; break;
        case kTruncateExisting: mode = Platform::OpenMode::WriteTruncateExisting; break;
        default: mode = Platform::OpenMode::WriteExisting; break;
        }
    }
    if (mode == Platform::OpenMode::WriteTruncate) {
        std::u16string finalPath;
        m_handle = Platform::FileOpenReplacing(path.View(), &m_openError, &m_tempPath, &finalPath);
        if (IsValid()) m_finalPath = VxString(finalPath);
        return;
    }
    m_handle = Platform::FileOpen(path.View(), mode, &m_openError);
    if (mode == Platform::OpenMode::ReadExisting && Platform::IsNotRegularFileError(m_openError))
        Log(u"FileAccess", kLineRegularFolderFIFODevice, LOG_ERROR,
            "Not a regular file (a folder, FIFO, device or system file): \"%ls\" is not read", path);
}

FileAccess::FileAccess(const VxString& path, uint32_t access, uint32_t disposition, OutputGroup* group)
    : FileAccess(path, access, disposition)
{
    if (!group) return;
    if (!IsValid()) {
        group->MarkFailed();
        return;
    }
    m_group = group;
}

OutputGroup::~OutputGroup()
{
    if (m_committed) return;
    for (const Pending& p : m_pending) Platform::FileRemove(p.tempPath);
}

// Every file of the group keeps its previous version under a second name (a hard link) until
// all new files are in place; when a rename fails, the files already replaced get their
// previous versions back (or are removed when they are new), so either every file of the group
// is new or every file is as it was. What cannot be undone: when putting a previous version
// back fails too (the system refuses a rename it allowed a moment before), the error is logged
// with the names of both files, and the previous version stays under its second name,
// NAME.old.tmp-PID-N beside the file.

void OutputGroup::AddPending(std::u16string tempPath, std::u16string finalPath)
{
    m_pending.push_back({std::move(tempPath), std::move(finalPath)});
}

bool OutputGroup::Commit()
{
    if (m_committed) return !m_failed;
    if (m_failed) return false;
    if (m_pending.empty()) {
        m_committed = true;
        return true;
    }
    // Another process writing the same files (a build step and a farm task, say) puts its set in
    // place before or after this one, never between: the group's lock is held around the renames.
    // While they run, the termination signals wait, so that a signal leaves either set whole.
    int lockError = 0;
    std::u16string lockPath;
    const Platform::FileHandle lock = Platform::LockOutputs(m_pending[0].finalPath, &lockError, &lockPath);
    if (lock == Platform::kInvalidFile) {
        Log(u"FileAccess", kLineUnableLockOutputsError, LOG_ERROR, "Unable to lock the outputs of \"%ls\".  Error code = %d (%ls)",
            VxString(m_pending[0].finalPath), lockError, Platform::ErrorText(lockError));
        m_failed = true;
        return false;
    }
    const Platform::TerminationHold hold;
    const bool placed = PutInPlace();
    Platform::UnlockOutputs(lock, lockPath);
    return placed;
}

bool OutputGroup::PutInPlace()
{
    // A file system without hard links (or no room for one) cannot keep a previous version:
    // nothing has been replaced yet, so the group fails as a whole.
    std::vector<std::u16string> previous(m_pending.size());
    auto dropPrevious = [&]() {
        for (const std::u16string& copy : previous)
            if (!copy.empty()) Platform::FileRemove(copy);
    };
    for (size_t i = 0; i < m_pending.size(); ++i) {
        int error = 0;
        if (!Platform::FileKeepCopy(m_pending[i].finalPath, &previous[i], &error)) {
            Log(u"FileAccess", kLineUnableKeepPreviousError, LOG_ERROR, "Unable to keep the previous file \"%ls\".  Error code = %d (%ls)",
                VxString(m_pending[i].finalPath), error, Platform::ErrorText(error));
            dropPrevious();
            m_failed = true;
            return false;
        }
    }
    for (size_t i = 0; i < m_pending.size(); ++i) {
        int error = 0;
        if (Platform::FileReplace(m_pending[i].tempPath, m_pending[i].finalPath, &error)) continue;
        Log(u"FileAccess", kLineUnableReplaceErrorCode, LOG_ERROR, "Unable to replace file \"%ls\".  Error code = %d (%ls)",
            VxString(m_pending[i].finalPath), error, Platform::ErrorText(error));
        for (size_t j = 0; j < i; ++j) {
            int undoError = 0;
            if (previous[j].empty()) {
                Platform::FileRemove(m_pending[j].finalPath);
            } else if (Platform::FileReplace(previous[j], m_pending[j].finalPath, &undoError)) {
                previous[j].clear();
            } else {
                Log(u"FileAccess", kLineUnablePutBackPrevious, LOG_ERROR,
                    "Unable to put back the previous file \"%ls\"; it is kept as \"%ls\".  Error code = %d (%ls)",
                    VxString(m_pending[j].finalPath), VxString(previous[j]), undoError, Platform::ErrorText(undoError));
                previous[j].clear();
            }
        }
        dropPrevious(); // the files not yet replaced: their second names only
        m_failed = true;
        return false; // the destructor removes the temporary files
    }
    dropPrevious();
    m_committed = true;
    return true;
}

FileAccess::~FileAccess()
{
    // Left by an exception (out of memory while the file was being produced): not complete.
    if (std::uncaught_exceptions() > 0) m_writeFailed = true;
    Close();
}

void FileAccess::Close()
{
    if (!IsValid()) return;
    Platform::FileClose(m_handle);
    m_handle = kInvalidHandle;
    if (m_group) {
        if (m_writeFailed) {
            Platform::FileRemove(m_tempPath);
            m_group->MarkFailed();
        } else {
            m_group->AddPending(m_tempPath, std::u16string(m_finalPath.View()));
        }
        m_group = nullptr;
        m_tempPath.clear();
        return;
    }
    if (m_tempPath.empty()) return;
    int error = 0;
    if (m_writeFailed) {
        Platform::FileRemove(m_tempPath);
    } else if (!Platform::FileReplace(m_tempPath, m_finalPath.View(), &error)) {
        Log(u"FileAccess", kLineUnableReplaceErrorCode2, LOG_ERROR, "Unable to replace file \"%ls\".  Error code = %d (%ls)", m_finalPath, error, Platform::ErrorText(error));
        Platform::FileRemove(m_tempPath);
    }
    m_tempPath.clear();
}

uint32_t FileAccess::GetSize() const
{
    if (!IsValid()) return 0xFFFFFFFFu;
    const int64_t size = Platform::FileSize(m_handle);
    // Files of 4 GB and more do not fit the 32-bit size: report them as invalid.
    if (size < 0 || size >= 0xFFFFFFFFll) return 0xFFFFFFFFu;
    return static_cast<uint32_t>(size);
}

uint32_t FileAccess::Tell() const
{
    if (!IsValid()) return 0xFFFFFFFFu;
    const int64_t pos = Platform::FileTell(m_handle);
    return pos < 0 ? 0xFFFFFFFFu : static_cast<uint32_t>(pos);
}

const uint8_t* FileAccess::MapReadOnly(uint32_t size) const
{
    if (!IsValid()) return nullptr;
    return static_cast<const uint8_t*>(Platform::MapFileView(m_handle, size));
}

uint32_t FileAccess::Read(void* buffer, uint32_t elementSize, uint32_t count)
{
    if (!IsValid()) return 0;
    if (!buffer) {
        Assert(u"FileAccess", kLineNoOutputBufferSupplied, "No output buffer supplied to FileAccess::Read");
        return 0;
    }
    const uint64_t wanted64 = static_cast<uint64_t>(elementSize) * count;
    const size_t wanted = static_cast<size_t>(wanted64 > 0xFFFFFFFFull ? 0xFFFFFFFFull : wanted64);
    int error = 0;
    const size_t got = Platform::FileRead(m_handle, buffer, wanted, &error);
    g_statistics.bytesRead += got;
    if (error != 0 || got < wanted)
        Log(u"FileAccess", kLineErrorOccurredWhileReading, LOG_ERROR,
            "Error occurred while reading -- it is possible not all bytes were read.  Error %d", error);
    return static_cast<uint32_t>(got);
}

uint32_t FileAccess::Write(const void* buffer, uint32_t elementSize, uint32_t count)
{
    if (!IsValid()) return 0;
    if (!buffer) {
        Assert(u"FileAccess", kLineDataBufferPassedFileAccess, "Data buffer passed to FileAccess::Write is NULL");
        return 0;
    }
    const uint64_t wanted64 = static_cast<uint64_t>(elementSize) * count;
    const size_t wanted = static_cast<size_t>(wanted64 > 0xFFFFFFFFull ? 0xFFFFFFFFull : wanted64);
    if (!m_written && !m_reserved && !m_tempPath.empty() && wanted >= kReserveFrom) Platform::FileReserve(m_handle, wanted);
    m_written = true;
    int error = 0;
    const size_t done = Platform::FileWrite(m_handle, buffer, wanted, &error);
    g_statistics.bytesWritten += done;
    if (done < wanted) m_writeFailed = true;
    return static_cast<uint32_t>(done);
}

bool FileAccess::WriteUnicodeBOM()
{
    if (!IsValid() || Tell() != 0) return false;
    const unsigned char bom[2] = {0xFF, 0xFE};
    return Write(bom, 1, 2) == 2;
}

bool FileAccess::Reserve(uint64_t size)
{
    m_reserved = true;
    return IsValid() && Platform::FileReserve(m_handle, size);
}

bool FileAccess::Flush()
{
    if (!IsValid()) return false;
    return Platform::FileFlush(m_handle);
}

bool FileAccess::MakeDirectory(const VxString& path, bool recursive)
{
    if (path.IsEmpty()) {
        Assert(u"FileAccess", kLineNoNameSuppliedFileAccess, "No name supplied to FileAccess::MakeDirectory");
        return false;
    }
    if (!recursive) return CreateOne(path);
    // Every prefix that ends before a separator, then the whole path. A root ("/", "C:\")
    // and empty components ("a//b") are skipped; "." and ".." exist already.
    const uint32_t n = path.Length();
    for (uint32_t i = 0; i < n; ++i) {
        if (!IsSeparator(path[i])) continue;
        if (i == 0 || IsSeparator(path[i - 1])) continue;
        if (i == 2 && path[1] == u':') continue; // "C:\"
        if (!CreateOne(path.Left(i))) return false;
    }
    if (IsSeparator(path[n - 1])) return true;
    return CreateOne(path);
}

const FileAccess::Statistics& FileAccess::GetStatistics()
{
    return g_statistics;
}

void FileAccess::ResetStatistics()
{
    g_statistics = Statistics();
}

bool FileAccess::ReadWholeFile(const VxString& path, const char16_t* source, int openLine, int readLine,
                               std::unique_ptr<uint8_t[]>& outBytes, uint32_t& outSize)
{
    FileAccess input(path, kGenericRead, kOpenExisting);
    if (!input.IsValid()) {
        Log(source, openLine, LOG_WARNING, "Failed to open file [%ls]", path);
        return false;
    }
    const uint32_t size = input.GetSize();
    std::unique_ptr<uint8_t[]> bytes(size == 0xFFFFFFFFu ? nullptr : new (std::nothrow) uint8_t[size ? size : 1]);
    if (!bytes || input.Read(bytes.get(), 1, size) != size) {
        Log(source, readLine, LOG_WARNING, "Failed to read file [%ls]", path);
        return false;
    }
    outBytes = std::move(bytes);
    outSize = size;
    return true;
}
