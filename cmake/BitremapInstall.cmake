# SPDX-License-Identifier: MIT
# Installation and packaging. The Runtime component is what a user needs (the program, its desktop
# entry, icon and AppStream data, bitremap-convert and the manual pages) and is what the Debian
# package holds; the Development component
# adds the libraries, their headers and a CMake package, for find_package(bitremap).
include(CMakePackageConfigHelpers)

set(BITREMAP_CMAKE_DIR "${CMAKE_INSTALL_LIBDIR}/cmake/bitremap")

install(TARGETS bitremap_conversion bitremap_settings bitremap_c_source
    EXPORT bitremapTargets
    ARCHIVE DESTINATION "${CMAKE_INSTALL_LIBDIR}" COMPONENT Development
    FILE_SET HEADERS DESTINATION "${BITREMAP_INCLUDE_DIR}" COMPONENT Development)
install(EXPORT bitremapTargets
    NAMESPACE bitremap::
    DESTINATION "${BITREMAP_CMAKE_DIR}"
    COMPONENT Development)
configure_package_config_file(cmake/bitremapConfig.cmake.in
    "${PROJECT_BINARY_DIR}/bitremapConfig.cmake"
    INSTALL_DESTINATION "${BITREMAP_CMAKE_DIR}")
write_basic_package_version_file("${PROJECT_BINARY_DIR}/bitremapConfigVersion.cmake"
    COMPATIBILITY SameMajorVersion)
install(FILES
        "${PROJECT_BINARY_DIR}/bitremapConfig.cmake"
        "${PROJECT_BINARY_DIR}/bitremapConfigVersion.cmake"
    DESTINATION "${BITREMAP_CMAKE_DIR}"
    COMPONENT Development)

if(TARGET bitremap)
    install(TARGETS bitremap RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}" COMPONENT Runtime)
    install(FILES data/bitremap.desktop
        DESTINATION "${CMAKE_INSTALL_DATADIR}/applications" COMPONENT Runtime)
    install(FILES data/bitremap.svg
        DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps" COMPONENT Runtime)
    install(FILES data/bitremap.metainfo.xml
        DESTINATION "${CMAKE_INSTALL_DATADIR}/metainfo" COMPONENT Runtime)
    install(FILES "${PROJECT_BINARY_DIR}/copyright"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/doc/bitremap" COMPONENT Runtime)
endif()

if(TARGET bitremap-convert)
    install(TARGETS bitremap-convert RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}" COMPONENT Runtime)
endif()

# The manual pages of doc/man, NAME.SECTION each, compressed at build time as Debian wants them
# (gzip -9n: no name and no time stamp inside, so that every build gives the same bytes) and
# installed in their section, each where the program of its name is built.
find_program(BITREMAP_GZIP gzip REQUIRED)
file(GLOB bitremap_man_pages CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/doc/man/*.[1-9]")
set(bitremap_compressed_pages)
foreach(page IN LISTS bitremap_man_pages)
    get_filename_component(page_name "${page}" NAME)
    get_filename_component(program "${page}" NAME_WLE)
    string(REGEX MATCH "[1-9]$" section "${page_name}")
    if(NOT TARGET "${program}")
        continue()
    endif()
    set(copy "${PROJECT_BINARY_DIR}/man/${page_name}")
    add_custom_command(OUTPUT "${copy}.gz"
        COMMAND "${CMAKE_COMMAND}" -E copy "${page}" "${copy}"
        COMMAND "${BITREMAP_GZIP}" -9nf "${copy}"
        DEPENDS "${page}"
        COMMENT "Compressing the manual page ${page_name}"
        VERBATIM)
    list(APPEND bitremap_compressed_pages "${copy}.gz")
    install(FILES "${copy}.gz"
        DESTINATION "${CMAKE_INSTALL_MANDIR}/man${section}" COMPONENT Runtime)
endforeach()
add_custom_target(bitremap_man_pages ALL DEPENDS ${bitremap_compressed_pages})

set(CPACK_PACKAGE_CONTACT "bitremap developers <bitremap@localhost>")

# Debian's machine-readable copyright file, made from LICENSE: its copyright line, and its text
# from the grant on, indented, with "." for an empty line. Debian calls the MIT licence Expat.
file(READ "${PROJECT_SOURCE_DIR}/LICENSE" license)
string(REGEX MATCH "Copyright \\(c\\) ([^\n]*)" copyright_line "${license}")
set(BITREMAP_COPYRIGHT "${CMAKE_MATCH_1}")
string(FIND "${license}" "Permission is hereby granted" grant)
string(SUBSTRING "${license}" ${grant} -1 license_text)
string(STRIP "${license_text}" license_text)
string(REPLACE "\n\n" "\n.\n" license_text "${license_text}")
string(REPLACE "\n" "\n " BITREMAP_LICENSE_TEXT " ${license_text}")
configure_file(data/copyright.in "${PROJECT_BINARY_DIR}/copyright" @ONLY)

set(CPACK_PACKAGE_NAME bitremap)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "bitremap developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_INSTALL_DIRECTORY bitremap)
set(CPACK_COMPONENTS_ALL Runtime)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME bitremap)
set(CPACK_DEBIAN_RUNTIME_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Plug-ins are loaded at run time, so the libraries' scan cannot see them: the window's icon
# needs Qt's SVG icon engine. The Liberation face is as narrow as the one the window was
# designed for; with another the hint is set smaller.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6svg6, fonts-liberation2")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Turns lists of hexadecimal byte values, such as the C arrays of fonts,\nbitmaps and port data, from one bit order into another.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
include(CPack)
