# 32-bit Windows (Debian package g++-mingw-w64-i686-posix).
set(CMAKE_SYSTEM_PROCESSOR i686)
include(${CMAKE_CURRENT_LIST_DIR}/MingwToolchain.cmake)
