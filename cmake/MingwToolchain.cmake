# Cross-building for Windows on Debian with MinGW-w64, the posix flavour of
# its compilers (std::thread needs it). Included by toolchain-mingw-ARCH.cmake
# once it has set CMAKE_SYSTEM_PROCESSOR (i686 or x86_64).
set(CMAKE_SYSTEM_NAME Windows)
set(EDITDB_MINGW_TRIPLET ${CMAKE_SYSTEM_PROCESSOR}-w64-mingw32)

set(CMAKE_C_COMPILER ${EDITDB_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${EDITDB_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${EDITDB_MINGW_TRIPLET}-windres)

# Headers and libraries from the MinGW tree only, never the machine's own;
# programs (compilers, scripts) from the machine.
set(CMAKE_FIND_ROOT_PATH /usr/${EDITDB_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
