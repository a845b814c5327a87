# Cross build for 64-bit Windows with Debian's MinGW-w64 (the posix thread model, which
# std::thread and std::this_thread need). Every program is linked statically, so the .exe runs
# on a bare Windows PC or under Wine without any MinGW run-time DLL beside it.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(ARMLOADER_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${ARMLOADER_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ARMLOADER_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${ARMLOADER_MINGW_TRIPLET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${ARMLOADER_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
