# The libraries of the Windows build: zlib for MinGW-w64 (libz-mingw-w64-dev), the threads of
# the POSIX-threads run-time, and GoogleTest compiled from Debian's sources. Tests run under
# wine, in a wine prefix of this build tree's own.
find_package(ZLIB REQUIRED)
find_package(Threads REQUIRED)

if(VEK_TESTS)
    set(VEK_GOOGLETEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest's sources (Debian: googletest)")
    if(NOT EXISTS ${VEK_GOOGLETEST_SOURCE_DIR}/CMakeLists.txt)
        message(FATAL_ERROR "GoogleTest's sources are missing in ${VEK_GOOGLETEST_SOURCE_DIR}: "
            "install the package googletest (./scripts/install-deps.sh --windows)")
    endif()
    add_subdirectory(${PROJECT_SOURCE_DIR}/cmake/googletest ${CMAKE_BINARY_DIR}/googletest)
    include(GoogleTest)

    if(CMAKE_CROSSCOMPILING AND NOT CMAKE_CROSSCOMPILING_EMULATOR)
        find_program(VEK_WINE wine REQUIRED)
        # The first start makes the prefix (seconds); no Mono or Gecko prompt for console programs.
        set(VEK_WINEPREFIX ${CMAKE_BINARY_DIR}/wine)
        set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_COMMAND} -E env
            WINEPREFIX=${VEK_WINEPREFIX} WINEARCH=win32 WINEDEBUG=-all
            "WINEDLLOVERRIDES=mscoree,mshtml=" ${VEK_WINE})
    endif()
endif()
