# Finds the libraries the project builds on and gives each an imported target.
if(WIN32)
    include(VekWindowsDependencies)
    return()
endif()

find_package(Qt6 6.2 REQUIRED COMPONENTS Widgets PrintSupport Test)
find_package(CURL REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(ZLIB REQUIRED)
find_package(pugixml REQUIRED)
find_package(Threads REQUIRED)

find_path(VEK_FIREBIRD_INCLUDE_DIR ibase.h PATH_SUFFIXES firebird REQUIRED)
find_library(VEK_FIREBIRD_LIBRARY NAMES fbclient REQUIRED)
add_library(Vek::fbclient UNKNOWN IMPORTED)
set_target_properties(Vek::fbclient PROPERTIES
    IMPORTED_LOCATION ${VEK_FIREBIRD_LIBRARY}
    INTERFACE_INCLUDE_DIRECTORIES ${VEK_FIREBIRD_INCLUDE_DIR})

find_path(VEK_HTTPLIB_INCLUDE_DIR httplib.h REQUIRED)
add_library(Vek::httplib INTERFACE IMPORTED)
set_target_properties(Vek::httplib PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${VEK_HTTPLIB_INCLUDE_DIR})
target_link_libraries(Vek::httplib INTERFACE Threads::Threads)
# Debian builds cpp-httplib as a compiled library: the header declares, the library defines,
# and users must compile with the library's own feature switches (pkg-config says which).
find_package(PkgConfig REQUIRED)
pkg_check_modules(VEK_HTTPLIB_PC REQUIRED IMPORTED_TARGET cpp-httplib)
target_link_libraries(Vek::httplib INTERFACE PkgConfig::VEK_HTTPLIB_PC)

# libsodium: the web server's password hashes (Argon2id) and its keyed hash of remembered logins.
pkg_check_modules(VEK_SODIUM_PC REQUIRED IMPORTED_TARGET libsodium)
add_library(Vek::sodium INTERFACE IMPORTED)
target_link_libraries(Vek::sodium INTERFACE PkgConfig::VEK_SODIUM_PC)

if(VEK_TESTS)
    find_package(GTest REQUIRED)
    include(GoogleTest)
endif()
if(VEK_BENCH)
    find_package(benchmark REQUIRED)
endif()
