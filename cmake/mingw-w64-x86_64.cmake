# Cross-compiling for Windows x64 with Debian's MinGW-w64 (g++-mingw-w64-x86-64-posix: the
# posix-threads variant, which std::thread and std::mutex need).
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
#         -DKORDANE_WINDOWS_DEPS=/path/to/prefix
# KORDANE_WINDOWS_DEPS is where scripts/build-windows.sh installs Expat, Qhull, GoogleTest and
# the header-only packages built or copied for Windows.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(KORDANE_MINGW_TRIPLET x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${KORDANE_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KORDANE_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${KORDANE_MINGW_TRIPLET}-windres)

# The dependencies' prefix reaches try_compile and sub-builds too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES KORDANE_WINDOWS_DEPS)
set(CMAKE_FIND_ROOT_PATH /usr/${KORDANE_MINGW_TRIPLET})
if(KORDANE_WINDOWS_DEPS)
  list(PREPEND CMAKE_FIND_ROOT_PATH ${KORDANE_WINDOWS_DEPS})
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# MinGW-w64's own C99 printf and strtod family instead of msvcrt.dll's (which prints "%zu" and
# "%e" differently and rounds some decimal texts otherwise): numbers print and read as on Linux.
set(CMAKE_C_FLAGS_INIT "-D__USE_MINGW_ANSI_STDIO=1")
set(CMAKE_CXX_FLAGS_INIT "-D__USE_MINGW_ANSI_STDIO=1")

# The C and C++ runtimes (libgcc, libstdc++, winpthread) linked in: the programs need no MinGW DLL.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Test programs and CTest run under Wine (Debian's wine64; the 'wine' wrapper looks for the
# 32-bit loader). scripts/wine-run.sh runs them quietly in the prefix BUILD/wine-prefix.
if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
  get_filename_component(KORDANE_WINE_RUN ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run.sh ABSOLUTE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${KORDANE_WINE_RUN} ${CMAKE_BINARY_DIR}/wine-prefix)
endif()
