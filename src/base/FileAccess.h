// One open file: the wrapper every processor reads its input and writes its outputs with.
// Opening a file for writing creates the missing folders of its path first.
//
// A file opened with kCreateAlways is written under a temporary name beside it and put in
// place when it is closed, only if every write was complete: a failed write never leaves a
// truncated file, and never destroys the file it was to replace.
#pragma once

#include "base/VxString.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class FileAccess;

// The files of one conversion, landing together. Each FileAccess opened with kCreateAlways and
// this group writes under its temporary name; closing it keeps the temporary file. Commit puts
// every file in place once all of them were written completely; a group destroyed without a
// successful Commit removes its temporary files, so the previous outputs stay as they were.
//
//     OutputGroup group;
//     { FileAccess a(aPath, FileAccess::kGenericWrite, FileAccess::kCreateAlways, &group); ... }
//     { FileAccess b(bPath, FileAccess::kGenericWrite, FileAccess::kCreateAlways, &group); ... }
//     if (!group.Commit()) fail;
class OutputGroup {
public:
    OutputGroup() = default;
    ~OutputGroup();
    OutputGroup(const OutputGroup&) = delete;
    OutputGroup& operator=(const OutputGroup&) = delete;

    // False when a member failed (could not be opened, a write came up short), the group's lock
    // could not be had (see Platform::LockOutputs), or a rename failed; then no file of the group
    // has been replaced.
    bool Commit();
    bool HasFailed() const { return m_failed; }

private:
    friend class FileAccess;
    struct Pending {
        std::u16string tempPath;
        std::u16string finalPath;
    };
    void MarkFailed() { m_failed = true; }
    bool PutInPlace();
    void AddPending(std::u16string tempPath, std::u16string finalPath);

    std::vector<Pending> m_pending;
    bool m_failed = false;
    bool m_committed = false;
};

class FileAccess {
public:
    // Access masks and creation dispositions as the callers pass them.
    static constexpr uint32_t kAccessAsyncRead = 1;
    static constexpr uint32_t kGenericRead = 0x80000000u;
    static constexpr uint32_t kGenericWrite = 0x40000000u;
    static constexpr uint32_t kCreateNew = 1;
    static constexpr uint32_t kCreateAlways = 2;
    static constexpr uint32_t kOpenExisting = 3;
    static constexpr uint32_t kOpenAlways = 4;
    static constexpr uint32_t kTruncateExisting = 5;

    struct Statistics {
        uint64_t bytesRead = 0;
        uint64_t bytesWritten = 0;
        uint64_t readMicroseconds = 0;  // only while timing is on (never in the asset processor)
        uint64_t writeMicroseconds = 0;
    };

    FileAccess() = default;
    FileAccess(const VxString& path, uint32_t access, uint32_t disposition);
    // A file of `group` (kCreateAlways only): put in place by the group's Commit.
    FileAccess(const VxString& path, uint32_t access, uint32_t disposition, OutputGroup* group);
    ~FileAccess();
    FileAccess(const FileAccess&) = delete;
    FileAccess& operator=(const FileAccess&) = delete;

    bool IsValid() const { return m_handle != kInvalidHandle; }
    // The system error of a failed open (0 when it opened).
    int GetOpenError() const { return m_openError; }
    // Size in bytes, or 0xFFFFFFFF when invalid.
    uint32_t GetSize() const;
    // Position, or 0xFFFFFFFF when invalid.
    uint32_t Tell() const;
    // Reads elementSize * count bytes in one call; returns the bytes read.
    uint32_t Read(void* buffer, uint32_t elementSize, uint32_t count);
    // The first `size` bytes of a file open for reading as a read-only view (Platform::MapFileView:
    // pages are read as they are first touched); null when the system gives none. The reading
    // position does not move. Release with Platform::UnmapFileView(view, size).
    const uint8_t* MapReadOnly(uint32_t size) const;
    // Sets aside disk room for the `size` bytes about to be written to a new file
    // (Platform::FileReserve: on Linux the blocks are placed now, not when the file is put in
    // place over an older one, which would otherwise make the rename wait for them); false when
    // the system does not (nothing changes then).
    bool Reserve(uint64_t size);
    // Writes elementSize * count bytes in one call; returns the bytes written. A new file's
    // first write of kReserveFrom bytes or more reserves its room first, unless Reserve did.
    static constexpr uint64_t kReserveFrom = 1u << 20;
    uint32_t Write(const void* buffer, uint32_t elementSize, uint32_t count);
    // At position 0 writes FF FE and returns true.
    bool WriteUnicodeBOM();
    // Marks a file opened with kCreateAlways as incomplete (its input failed half way): closing
    // it then removes it instead of putting it in place, as after a write that came up short.
    void Abandon() { m_writeFailed = true; }
    bool Flush();
    void Close();

    // Creates the folder; recursive creates every missing component of the path ('\' and
    // '/' separate), except a root.
    static bool MakeDirectory(const VxString& path, bool recursive);

    // The whole file at `path`, read in one call into outBytes (at least one byte allocated) and
    // closed. False when it cannot be opened ("Failed to open file [path]", reported at openLine)
    // or read whole ("Failed to read file [path]", at readLine): warnings under `source`.
    static bool ReadWholeFile(const VxString& path, const char16_t* source, int openLine, int readLine,
                              std::unique_ptr<uint8_t[]>& outBytes, uint32_t& outSize);

    static const Statistics& GetStatistics();
    static void ResetStatistics();

private:
    static constexpr intptr_t kInvalidHandle = -1;
    intptr_t m_handle = kInvalidHandle;
    int m_openError = 0;
    VxString m_finalPath;       // set while writing under a temporary name
    std::u16string m_tempPath;
    bool m_writeFailed = false; // a write came up short: the file is not put in place
    bool m_written = false;     // a write was made
    bool m_reserved = false;    // Reserve was asked
    OutputGroup* m_group = nullptr;
};
