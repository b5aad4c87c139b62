// -jobs on Windows: there is no fork(), so the tasks run one after the other in this process, in
// the order given; each result is handed on as it is done, as the workers' results are on Linux.
#include "Platform.h"

#include <windows.h>

#include <chrono>
#include <string>

namespace Platform {

void* LoadSharedLibrary(const char* name, std::string* outWhy)
{
    // A library named as on Linux ("libcurl.so.4") is looked for under Windows' names for it:
    // "libcurl-x64.dll" (curl's own builds), then "libcurl.dll".
    std::string base = name;
    std::string candidates[3];
    int count = 0;
    const size_t so = base.find(".so");
    if (so != std::string::npos) {
        base.resize(so);
        candidates[count++] = base + "-x64.dll";
        candidates[count++] = base + ".dll";
    } else {
        candidates[count++] = base;
    }
    for (int i = 0; i < count; ++i) {
        const std::u16string wide = Utf8ToUtf16(candidates[i]);
        // The program's folder and the system folders only, never the working folder.
        HMODULE library = ::LoadLibraryExW(reinterpret_cast<const wchar_t*>(wide.c_str()), nullptr,
                                           LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
        if (library) return reinterpret_cast<void*>(library);
    }
    if (outWhy) {
        *outWhy = candidates[0];
        for (int i = 1; i < count; ++i) *outWhy += " or " + candidates[i];
        *outWhy += " cannot be loaded: " + Utf16ToUtf8(ErrorText(static_cast<int>(::GetLastError())));
    }
    return nullptr;
}

void* SharedLibrarySymbol(void* library, const char* name)
{
    if (!library) return nullptr;
    return reinterpret_cast<void*>(::GetProcAddress(static_cast<HMODULE>(library), name));
}

double MonotonicSeconds()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void RunInWorkers(int /*workers*/, size_t taskCount, const std::function<std::string(size_t)>& work,
                  const std::function<bool(size_t, bool, const std::string&)>& onResult)
{
    FlushConsole();
    for (size_t task = 0; task < taskCount; ++task)
        if (!onResult(task, true, work(task))) break;
}

} // namespace Platform
