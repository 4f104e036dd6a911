# SPDX-License-Identifier: MIT
# Installation and packaging. The Runtime component is what a user needs (the program, its desktop
# entry, icon and AppStream data, bitremap-convert and the manual pages) and is what the Debian
# package holds; the Development component
# adds the libraries, their headers and a CMake package, for find_package(bitremap).
include(CMakePackageConfigHelpers)

set(BITREMAP_CMAKE_DIR "${CMAKE_INSTALL_LIBDIR}/cmake/bitremap")

# Who answers for the Debian package, in its Maintainer field and its changelog. A distributor
# sets their own; the default names no mailbox that anyone reads.
set(BITREMAP_MAINTAINER "bitremap developers <bitremap@example.org>" CACHE STRING
    "The maintainer of the Debian package, as \"Name <address>\"")

# Installs FILE gzipped as Debian wants it, with gzip -9n (no name and no time inside, so that
# every build gives the same bytes), as DESTINATION/NAME.gz in the Runtime component. The
# compressed copy is made in the build.
function(bitremap_install_gzipped file destination)
    get_filename_component(name "${file}" NAME)
    set(folder "${PROJECT_BINARY_DIR}/gzipped/${destination}")
    file(MAKE_DIRECTORY "${folder}")
    add_custom_command(OUTPUT "${folder}/${name}.gz"
        COMMAND "${CMAKE_COMMAND}" -E copy "${file}" "${folder}/${name}"
        COMMAND gzip -9nf "${folder}/${name}"
        DEPENDS "${file}"
        VERBATIM)
    string(MAKE_C_IDENTIFIER "${destination}/${name}" id)
    add_custom_target(bitremap_gzip_${id} ALL DEPENDS "${folder}/${name}.gz")
    install(FILES "${folder}/${name}.gz" DESTINATION "${destination}" COMPONENT Runtime)
endfunction()

foreach(library conversion settings c_source)
    install(TARGETS bitremap_${library}
        EXPORT bitremapTargets
        ARCHIVE DESTINATION "${CMAKE_INSTALL_LIBDIR}" COMPONENT Development
        PUBLIC_HEADER DESTINATION "${BITREMAP_INCLUDE_DIR}/${library}" COMPONENT Development)
endforeach()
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
    # A native package's changelog, in Debian's format.
    configure_file(data/changelog.in "${PROJECT_BINARY_DIR}/changelog" @ONLY)
    bitremap_install_gzipped("${PROJECT_BINARY_DIR}/changelog"
        "${CMAKE_INSTALL_DATADIR}/doc/bitremap")
endif()

if(TARGET bitremap-convert)
    install(TARGETS bitremap-convert RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}" COMPONENT Runtime)
endif()

# The manual pages of doc/man, NAME.SECTION each, installed in their section, each where the
# program of its name is built.
file(GLOB bitremap_man_pages CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/doc/man/*.[1-9]")
foreach(page IN LISTS bitremap_man_pages)
    get_filename_component(program "${page}" NAME_WLE)
    string(REGEX MATCH "[1-9]$" section "${page}")
    if(TARGET "${program}")
        bitremap_install_gzipped("${page}" "${CMAKE_INSTALL_MANDIR}/man${section}")
    endif()
endforeach()

set(CPACK_PACKAGE_CONTACT "${BITREMAP_MAINTAINER}")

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
