// What the files of src/platform share and nothing above them sees.
#pragma once

#include <string>
#include <string_view>

namespace Platform {

// The path as the system takes it: UTF-8, every '\\' turned into '/'.
std::string SystemPath(std::u16string_view path);

// The lock file of an output group: the group's first output with this ending.
inline constexpr std::string_view kLockSuffix = ".tmp-lock";
// A temporary file of a process that does not exist here is removed only once it was left
// alone this long (another machine's process on shared storage may still be writing it).
inline constexpr long kStaleTemporarySeconds = 60;

// The PID in a temporary name ending in ".tmp-PID-N", or 0 for any other name (TemporaryNames.cpp).
long TemporaryOwner(std::string_view name);

// The termination signals remove the files in this table (TemporaryFiles.cpp).
void TrackTemporary(const std::string& path);
void ForgetTemporary(const std::string& path);
// Removes the temporary files (NAME.tmp-PID-N) in `folder` whose process does not exist and that
// were not modified for kStaleTemporarySeconds; once per folder and process.
void RemoveStaleTemporaryFiles(const std::string& folder);
// A worker process that the termination signals end too (add), or that ended (remove).
void TrackChild(long pid, bool add);

} // namespace Platform
