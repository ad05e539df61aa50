# Install rules and the two Debian packages: "deliveries" (the module, the demo host and the
# tools) and "webserver" (the reference web server, its unit, account and configuration).
# Test tools are never installed.

set(vek_webserver_unit ${PROJECT_SOURCE_DIR}/server/systemd/vek-webserver.service)
set(vek_webserver_ini ${PROJECT_SOURCE_DIR}/server/vek-webserver.ini)

install(TARGETS Sarvel LIBRARY DESTINATION ${VEK_INSTALL_MODULEDIR} COMPONENT deliveries)
install(TARGETS vek-host vek-demo-db vek-packet RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
    COMPONENT deliveries)
install(TARGETS vek-webserver RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT webserver)

# Debian keeps units in /lib/systemd/system and the configuration in /etc: an install into a
# prefix that ends in /usr (/usr itself, or the package's folder and /usr as CPack installs it)
# puts them beside that /usr. Any other prefix (a user's own install) keeps them below itself.
# The choice is made when installing, since the packages install into another prefix than the
# build's.
install(CODE [[
    # Relative to the prefix, as install(FILES) takes a destination that comes from a variable.
    if(CMAKE_INSTALL_PREFIX MATCHES "/usr/?$")
        set(VEK_UNIT_DIR ../lib/systemd/system)
        set(VEK_CONFIG_DIR ../etc/vek)
    else()
        set(VEK_UNIT_DIR lib/systemd/system)
        set(VEK_CONFIG_DIR etc/vek)
    endif()
]] COMPONENT webserver)
set(vek_sysusers_dir lib/sysusers.d)
if(EXISTS ${vek_webserver_unit})
    install(FILES ${vek_webserver_unit} DESTINATION "\${VEK_UNIT_DIR}" COMPONENT webserver)
endif()
# The configuration is the package's conffile: an admin's changes survive an upgrade.
set(vek_conffiles "")
if(EXISTS ${vek_webserver_ini})
    install(FILES ${vek_webserver_ini} DESTINATION "\${VEK_CONFIG_DIR}" COMPONENT webserver)
    string(APPEND vek_conffiles "/etc/vek/vek-webserver.ini\n")
endif()
file(WRITE ${CMAKE_BINARY_DIR}/packaging/webserver/conffiles "${vek_conffiles}")
install(FILES ${PROJECT_SOURCE_DIR}/packaging/webserver/vek-webserver.sysusers
    DESTINATION ${vek_sysusers_dir} RENAME vek-webserver.conf COMPONENT webserver)

# Manual pages, compressed as Debian wants them (no name or time stamp in the gzip header).
set(vek_deliveries_pages vek-host vek-demo-db vek-packet)
set(vek_webserver_pages vek-webserver)
set(vek_man_outputs "")
foreach(page IN LISTS vek_deliveries_pages vek_webserver_pages)
    set(source ${PROJECT_SOURCE_DIR}/docs/man/${page}.1)
    set(output ${CMAKE_BINARY_DIR}/man/${page}.1.gz)
    add_custom_command(OUTPUT ${output}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
        COMMAND sh -c "gzip -9nc '${source}' > '${output}'"
        DEPENDS ${source} VERBATIM)
    list(APPEND vek_man_outputs ${output})
    if(page IN_LIST vek_webserver_pages)
        set(component webserver)
    else()
        set(component deliveries)
    endif()
    install(FILES ${output} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT ${component})
endforeach()
add_custom_target(vek_man_pages ALL DEPENDS ${vek_man_outputs})

# Each package's copyright file and changelog, where Debian looks for them.
set(vek_package_deliveries vek-deliveries)
set(vek_package_webserver vek-webserver)
foreach(component deliveries webserver)
    set(package ${vek_package_${component}})
    set(changelog ${CMAKE_BINARY_DIR}/packaging/${package}/changelog.Debian.gz)
    add_custom_command(OUTPUT ${changelog}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/packaging/${package}
        COMMAND sh -c "sed 's/@PACKAGE@/${package}/' '${PROJECT_SOURCE_DIR}/packaging/changelog' | gzip -9nc > '${changelog}'"
        DEPENDS ${PROJECT_SOURCE_DIR}/packaging/changelog VERBATIM)
    add_custom_target(vek_changelog_${component} ALL DEPENDS ${changelog})
    install(FILES ${changelog} ${PROJECT_SOURCE_DIR}/packaging/copyright
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package} COMPONENT ${component})
endforeach()
# The balancer's recipe for two web servers behind HAProxy, beside the server's other documents.
install(FILES ${PROJECT_SOURCE_DIR}/docs/haproxy/vek.cfg
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/vek-webserver/haproxy COMPONENT webserver)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vek)
set(CPACK_PACKAGE_VENDOR "vek")
set(CPACK_PACKAGE_CONTACT "vek developers <vek@example.org>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_COMPONENTS_ALL deliveries webserver)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_DELIVERIES_PACKAGE_NAME vek-deliveries)
set(CPACK_DEBIAN_WEBSERVER_PACKAGE_NAME vek-webserver)
# The embedded engine (a database named by a file path) is a plug-in that the client library
# loads by itself: no linked library names it.
# The screen's and the report's definitions are measured in Arial: Liberation Sans has its
# metrics, and without it the labels and headings fall back to a wider font and run together.
# The host's own window and Qt's dialogs use the system's sans-serif font, which fontconfig
# finds in DejaVu Sans; with Liberation alone it falls to Liberation Mono.
# The web look-up's libcurl (the OpenSSL build, with libssl3) is loaded at the first request, so
# no linked library names it either.
set(CPACK_DEBIAN_DELIVERIES_PACKAGE_DEPENDS
    "firebird3.0-server-core, fonts-liberation, fonts-dejavu-core, libcurl4, libssl3")
# The web server runs a Firebird server of its own for the database files it serves
# (/usr/sbin/firebird), so that the engine checks each attachment's password.
set(CPACK_DEBIAN_WEBSERVER_PACKAGE_DEPENDS "firebird3.0-server-core, firebird3.0-server")
set(CPACK_DEBIAN_DELIVERIES_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_WEBSERVER_PACKAGE_SECTION web)
set(CPACK_COMPONENT_DELIVERIES_DESCRIPTION
    "deliveries report module with its demo host and tools
The deliveries report plug-in (libSarvel.so, in the vek folder of the library
directory), vek-host, a demo host that loads it, vek-demo-db, which makes a
demo Firebird database, and vek-packet, which shows and converts the data
packets the module exchanges.")
set(CPACK_COMPONENT_WEBSERVER_DESCRIPTION
    "reference web server for the deliveries report module
vek-webserver answers the module's login and statement requests over HTTP or
HTTPS on the Firebird databases it is configured for, to the users it knows.
The package holds its systemd unit, its system account and a commented
configuration file with no database configured.")
set(CPACK_DEBIAN_WEBSERVER_PACKAGE_CONTROL_EXTRA
    ${CMAKE_BINARY_DIR}/packaging/webserver/conffiles
    ${PROJECT_SOURCE_DIR}/packaging/webserver/postinst
    ${PROJECT_SOURCE_DIR}/packaging/webserver/postrm)
set(CPACK_DEBIAN_WEBSERVER_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
