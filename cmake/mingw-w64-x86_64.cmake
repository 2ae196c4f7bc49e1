# CMake toolchain file: cross-build Win32 (x64) programs with Debian's mingw-w64.
# Use: cmake -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -B build-win64
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(MINGW_TRIPLET x86_64-w64-mingw32)

# The -posix variants: std::thread / std::mutex / std::condition_variable need the
# posix thread model with GCC 12 (the -win32 variant, Debian's default alternative,
# has no std::thread).  Naming the compilers directly avoids update-alternatives.
set(CMAKE_C_COMPILER   ${MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER  ${MINGW_TRIPLET}-windres)
set(CMAKE_AR           ${MINGW_TRIPLET}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB       ${MINGW_TRIPLET}-gcc-ranlib-posix CACHE FILEPATH "")

set(CMAKE_FIND_ROOT_PATH /usr/${MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Unicode everywhere: UNICODE/_UNICODE for the headers (W APIs, TCHAR = wchar_t).
# -municode (CRT calls wmain/wWinMain instead of main/WinMain) is NOT put here:
# flags in *_INIT also reach CMake's own compiler check, whose test program has a
# plain main(), so configuring would fail with "undefined reference to wWinMain".
# The project adds it after project():  add_link_options(-municode)
set(CMAKE_C_FLAGS_INIT   "-DUNICODE -D_UNICODE -D_WIN32_WINNT=0x0A00 -DWINVER=0x0A00")
set(CMAKE_CXX_FLAGS_INIT "-DUNICODE -D_UNICODE -D_WIN32_WINNT=0x0A00 -DWINVER=0x0A00")
set(CMAKE_RC_FLAGS_INIT  "-DUNICODE -D_UNICODE")
# Self-contained .exe: no libgcc_s_seh-1.dll, libstdc++-6.dll, libwinpthread-1.dll.
set(CMAKE_EXE_LINKER_FLAGS_INIT    "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# ctest / add_custom_command run target executables through Wine.
# WINEDEBUG=-all silences Wine's fixme/err chatter on stderr.
# The 64-bit loader directly: /usr/bin/wine picks the 32-bit one once wine32 is installed,
# and that one cannot start where the kernel runs no 32-bit programs.
find_program(WINE_EXECUTABLE NAMES wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
find_program(WINE_EXECUTABLE NAMES wine NO_CMAKE_FIND_ROOT_PATH)
if(WINE_EXECUTABLE)
  set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_COMMAND};-E;env;WINEDEBUG=-all;${WINE_EXECUTABLE}")
endif()
