# SPDX-License-Identifier: MIT
# Settings every target of this project shares: the language level, the warnings, the checked
# standard library of the dev and asan presets and the sanitizers of the asan preset. Kept on
# the targets, never global, so that a project that embeds this one with add_subdirectory keeps
# its own flags.
function(bitremap_target_defaults target)
    target_compile_features(${target} PUBLIC cxx_std_20)
    set_target_properties(${target} PROPERTIES CXX_EXTENSIONS OFF)
    if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
        target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
        if(BITREMAP_WARNINGS_AS_ERRORS)
            target_compile_options(${target} PRIVATE -Werror)
        endif()
        # An index out of range in a std::string, std::string_view, std::array or std::vector
        # then stops the program at once. The checks change no layout, so code built without
        # them links with ours.
        if(BITREMAP_STDLIB_ASSERTIONS)
            target_compile_definitions(${target} PRIVATE _GLIBCXX_ASSERTIONS)
        endif()
        if(BITREMAP_SANITIZE)
            target_compile_options(${target} PRIVATE
                -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
            target_link_options(${target} PRIVATE -fsanitize=address,undefined)
        endif()
    endif()
endfunction()

# Puts FOLDER of the source tree (a path such as tests/support) on the include path of TARGET
# with SCOPE, spelled as the #include lines spell it, and nothing else of the tree: the include
# folder is one of the build's own, where a link of that name leads to FOLDER.
function(bitremap_include_folder target scope folder)
    set(root "${CMAKE_CURRENT_BINARY_DIR}/${target}_include")
    get_filename_component(parent "${root}/${folder}" DIRECTORY)
    file(MAKE_DIRECTORY "${parent}")
    file(CREATE_LINK "${PROJECT_SOURCE_DIR}/${folder}" "${root}/${folder}" SYMBOLIC)
    target_include_directories(${target} ${scope} "$<BUILD_INTERFACE:${root}>")
endfunction()

# One of the project's libraries: target bitremap_NAME with the alias bitremap::NAME, built from
# SOURCES. Its users see the headers of PUBLIC_HEADER alone, below NAME/ as in
# #include "NAME/NAME.h", in the build (through links in the build folder) as once installed,
# where only these are installed. Its own sources see every header of its folder, internal/ too,
# and so do the tests, benchmarks and fuzz targets that link bitremap::NAME_internals.
function(bitremap_add_library name)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "PUBLIC_HEADER;SOURCES")
    set(target bitremap_${name})
    add_library(${target} ${arg_SOURCES} ${arg_PUBLIC_HEADER})
    add_library(bitremap::${name} ALIAS ${target})
    set(public_root "${CMAKE_CURRENT_BINARY_DIR}/${target}_public_include")
    file(MAKE_DIRECTORY "${public_root}/${name}")
    set(public_headers)
    foreach(header IN LISTS arg_PUBLIC_HEADER)
        file(CREATE_LINK "${CMAKE_CURRENT_SOURCE_DIR}/${header}" "${public_root}/${name}/${header}"
            SYMBOLIC)
        list(APPEND public_headers "${CMAKE_CURRENT_SOURCE_DIR}/${header}")
    endforeach()
    target_include_directories(${target} PUBLIC
        "$<BUILD_INTERFACE:${public_root}>" "$<INSTALL_INTERFACE:${BITREMAP_INCLUDE_DIR}>")
    bitremap_include_folder(${target} PRIVATE ${name})
    set_target_properties(${target} PROPERTIES EXPORT_NAME ${name} PUBLIC_HEADER "${public_headers}")
    bitremap_target_defaults(${target})

    add_library(${target}_internals INTERFACE)
    add_library(bitremap::${name}_internals ALIAS ${target}_internals)
    target_link_libraries(${target}_internals INTERFACE ${target})
    bitremap_include_folder(${target}_internals INTERFACE ${name})
endfunction()
