# Builds a plug-in wrapper target against a mended copy of the framework's
# juce_audio_processors/format_types folder, taken from the installed modules.
#
# The VST3 wrapper includes its helpers as
# <juce_audio_processors/format_types/...>, so a copy of that one folder, put
# ahead of the installed modules on the wrapper's include path, replaces them
# for the wrapper alone; every other file still comes from the installed
# modules. At configure time the folder is copied into the build folder, each
# patch is applied with no fuzz to fresh copies of the files it changes, and
# configuring stops with a message if a patch no longer applies. Nothing is
# fetched.
#
#   kovra_patch_juce_format_types(<wrapper target> <patch file>...)
#
# Sets the target's KOVRA_PATCHED_JUCE_ROOT property to the folder put on its
# include path.

function(kovra_patch_juce_format_types target)
    get_target_property(modules juce::juce_audio_processors INTERFACE_JUCE_MODULE_PATH)
    set(folder juce_audio_processors/format_types)
    if(NOT EXISTS "${modules}/${folder}")
        message(FATAL_ERROR "The framework's ${folder} folder is not in ${modules}")
    endif()
    find_program(KOVRA_PATCH_PROGRAM patch)
    if(NOT KOVRA_PATCH_PROGRAM)
        message(FATAL_ERROR "The 'patch' program is needed to build the VST3 plug-in against the mended framework headers")
    endif()

    set(root "${CMAKE_BINARY_DIR}/juce-patched")
    set(work "${CMAKE_BINARY_DIR}/juce-patched-work")

    # The files the patches change, relative to the modules folder.
    set(changed)
    foreach(patch_file IN LISTS ARGN)
        set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${patch_file}")
        file(STRINGS "${patch_file}" new_files REGEX "^\\+\\+\\+ ")
        foreach(line IN LISTS new_files)
            string(REGEX REPLACE "^\\+\\+\\+ b/([^\t\r]*).*$" "\\1" path "${line}")
            if(NOT path MATCHES "^${folder}/[^/]+$")
                message(FATAL_ERROR "${patch_file} changes '${path}', which is not a file of the copied ${folder} folder")
            endif()
            list(APPEND changed "${path}")
        endforeach()
    endforeach()
    list(REMOVE_DUPLICATES changed)

    # Patch fresh copies of those files in a work folder.
    file(REMOVE_RECURSE "${work}")
    set(excluded)
    foreach(path IN LISTS changed)
        set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${modules}/${path}")
        file(COPY "${modules}/${path}" DESTINATION "${work}/${folder}")
        get_filename_component(name "${path}" NAME)
        list(APPEND excluded PATTERN "${name}" EXCLUDE)
    endforeach()

    foreach(patch_file IN LISTS ARGN)
        execute_process(
            COMMAND "${KOVRA_PATCH_PROGRAM}" --batch --forward --fuzz=0 --no-backup-if-mismatch
                    --reject-file=- -p1 -d "${work}" -i "${patch_file}"
            RESULT_VARIABLE failed
            OUTPUT_VARIABLE output
            ERROR_VARIABLE output)
        if(failed)
            message(FATAL_ERROR
                "${patch_file} no longer applies to the framework headers in ${modules}:\n${output}\n"
                "The installed framework has changed: check whether it still needs this mend, then "
                "update or remove the patch (or configure with -DKOVRA_PATCH_JUCE_VST3=OFF).")
        endif()
    endforeach()

    # The folder's other files are copied as they stand; file(COPY) keeps their
    # times and skips files already copied, and the patched files are written only
    # when their text changes, so configuring again rebuilds nothing.
    file(COPY "${modules}/${folder}" DESTINATION "${root}/juce_audio_processors" ${excluded})
    foreach(path IN LISTS changed)
        file(COPY_FILE "${work}/${path}" "${root}/${path}" ONLY_IF_DIFFERENT)
    endforeach()
    file(REMOVE_RECURSE "${work}")

    target_include_directories(${target} BEFORE PRIVATE "${root}")
    set_property(TARGET ${target} PROPERTY KOVRA_PATCHED_JUCE_ROOT "${root}")
    list(LENGTH ARGN count)
    message(STATUS "${target} builds against ${root}/${folder}, with ${count} patch(es) applied to ${changed}")
endfunction()
