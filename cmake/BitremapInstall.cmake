# SPDX-License-Identifier: MIT
# Installation and packaging. The Runtime component is what a user needs (the program, its desktop
# entry, icon and AppStream data) and is what the Debian package holds; the Development component
# adds the libraries, their headers and a CMake package, for find_package(bitremap).
include(CMakePackageConfigHelpers)

set(BITREMAP_CMAKE_DIR "${CMAKE_INSTALL_LIBDIR}/cmake/bitremap")

foreach(library conversion settings)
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
endif()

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
