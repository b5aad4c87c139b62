// What the Windows files of src/platform share and nothing above them sees.
#pragma once

#include <string>
#include <string_view>

namespace Platform {

// The path as Windows takes it: '\' separators, the "\\?\" form for long paths.
std::wstring WindowsPath(std::u16string_view path);

} // namespace Platform
