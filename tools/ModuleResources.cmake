# Writes the shared module's embedded resources as C++ sources, so that the
# module carries its own typefaces and wood texture and builds with nothing
# but the framework. Run it whenever a file in resources/ changes:
#   cmake -P tools/ModuleResources.cmake
# (or build the target KovraModuleResources). With -DCHECK=ON it writes
# nothing and fails when the sources differ from what the files make; the
# test ModuleResourcesMatchTheirFiles runs it so.

get_filename_component(root "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
set(output "${root}/nesk_family/resources")

# Writes <namespace>.h and <namespace>.cpp holding each file as a byte array
# named like the framework's binary data (BarlowCondensed-Medium.ttf becomes
# BarlowCondensedMedium_ttf, with BarlowCondensedMedium_ttfSize).
function(write_resources namespace description)
    set(header "// ${description}\n// Made by tools/ModuleResources.cmake from the files in resources/: do not edit.\n\n#pragma once\n\nnamespace ${namespace}\n{\n")
    set(source "// ${description}\n// Made by tools/ModuleResources.cmake from the files in resources/: do not edit.\n\n#include \"${namespace}.h\"\n\nnamespace ${namespace}\n{\n")
    set(index 0)

    foreach(relative ${ARGN})
        get_filename_component(file_name "${relative}" NAME)
        string(REPLACE "." "_" name "${file_name}")
        string(REGEX REPLACE "[^A-Za-z0-9_]" "" name "${name}")

        file(READ "${root}/resources/${relative}" hex HEX)
        string(LENGTH "${hex}" digits)
        math(EXPR size "${digits} / 2")
        string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
        string(REPEAT "0x..," 20 line)
        string(REGEX REPLACE "(${line})" "\\1\n" bytes "${bytes}")

        string(APPEND header "    // ${relative}\n    extern const char* ${name};\n    const int ${name}Size = ${size};\n\n")
        string(APPEND source "    static const unsigned char data${index}[] =\n    {\n${bytes}\n    };\n\n    const char* ${name} = (const char*) data${index};\n\n")
        math(EXPR index "${index} + 1")
    endforeach()

    string(REGEX REPLACE "\n\n$" "\n" header "${header}")
    string(REGEX REPLACE "\n\n$" "\n" source "${source}")
    foreach(kind h cpp)
        if(kind STREQUAL "h")
            set(text "${header}}\n")
        else()
            set(text "${source}}\n")
        endif()

        set(path "${output}/${namespace}.${kind}")
        if(CHECK)
            file(READ "${path}" present)
            if(NOT present STREQUAL text)
                message(FATAL_ERROR "${path} is not what resources/ makes: run cmake -P tools/ModuleResources.cmake")
            endif()
        else()
            file(WRITE "${path}" "${text}")
        endif()
    endforeach()
endfunction()

write_resources(UIFonts
    "The panel's typefaces, Barlow Condensed and IBM Plex Mono, both under the SIL Open Font License 1.1 (texts in resources/fonts)."
    fonts/BarlowCondensed-Medium.ttf
    fonts/BarlowCondensed-SemiBold.ttf
    fonts/IBMPlexMono-Regular.ttf
    fonts/IBMPlexMono-Medium.ttf)

write_resources(UITextures
    "The walnut veneer of the end cheeks, made by tools/WoodTexture.cpp."
    WalnutVeneer02Cheeks.jpg)
