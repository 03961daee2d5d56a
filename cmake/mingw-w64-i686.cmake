# Cross build for 32-bit Windows with mingw-w64 (its posix thread model, which
# the test framework needs; everything links statically). Tests run under
# wine in a 32-bit prefix of their own, made in the build directory before any
# of them starts (see tests/CMakeLists.txt): the user's ~/.wine is never
# touched, and no two wine processes race to create a prefix. Wine's menu
# builder is off: it would write desktop entries into the user's home.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_C_COMPILER i686-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER i686-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER i686-w64-mingw32-windres)
set(CMAKE_DLLTOOL i686-w64-mingw32-dlltool)
set(CMAKE_FIND_ROOT_PATH /usr/i686-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_CROSSCOMPILING_EMULATOR env WINEDEBUG=-all WINEDLLOVERRIDES=winemenubuilder.exe=d WINEARCH=win32 WINEPREFIX=${CMAKE_BINARY_DIR}/wine32-prefix wine)
# Hosts built with other compilers enter a plug-in with the stack aligned to
# only 4 bytes; let every function realign what its SSE spills need.
set(CMAKE_CXX_FLAGS_INIT "-mincoming-stack-boundary=2")
