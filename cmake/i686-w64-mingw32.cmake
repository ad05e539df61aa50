# Cross-compiles for 32-bit Windows with Debian's MinGW-w64 (the POSIX-threads flavour, whose
# std::thread and std::mutex work). The C and C++ run-times and winpthread are linked in
# statically, so that a program or DLL of this build needs no MinGW DLL beside it.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(vek_mingw_triplet i686-w64-mingw32)
set(CMAKE_C_COMPILER ${vek_mingw_triplet}-gcc-posix)
set(CMAKE_CXX_COMPILER ${vek_mingw_triplet}-g++-posix)
set(CMAKE_RC_COMPILER ${vek_mingw_triplet}-windres)

# Libraries and headers come from the cross tree only (zlib: libz-mingw-w64-dev); programs
# (pkg-config, scripts) from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${vek_mingw_triplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# A static zlib, not the import library of zlib1.dll.
set(ZLIB_USE_STATIC_LIBS ON)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")
