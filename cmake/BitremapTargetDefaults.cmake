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

# One of the project's libraries: target bitremap_NAME with the alias bitremap::NAME, built from
# SOURCES, with the headers of PUBLIC_HEADER as a file set that keeps its folder, as in
# #include "NAME/NAME.h", both in the build and once installed; only these are installed.
function(bitremap_add_library name)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "PUBLIC_HEADER;SOURCES")
    set(target bitremap_${name})
    add_library(${target} ${arg_SOURCES})
    add_library(bitremap::${name} ALIAS ${target})
    target_sources(${target} PUBLIC
        FILE_SET HEADERS BASE_DIRS "${PROJECT_SOURCE_DIR}" FILES ${arg_PUBLIC_HEADER})
    set_target_properties(${target} PROPERTIES EXPORT_NAME ${name})
    bitremap_target_defaults(${target})
endfunction()
