# Builds a plug-in wrapper target against a mended copy of one folder of the
# framework's installed modules.
#
# The framework's files include each other as <module/...> or by a path relative
# to the including file, so a copy of a folder, put ahead of the installed modules
# on the wrapper's include path, replaces its files for the wrapper alone. A
# source file of the folder that the wrapper compiles is compiled from the copy
# too: the framework lists a plug-in format's wrapper sources on an interface
# library (juce::juce_audio_plugin_client_VST3) that the format's wrapper target
# links, and there the installed files are swapped for the copied ones.
# Every other file still comes from the installed modules. At configure time the
# folder is copied into the build folder, each patch is applied with no fuzz to
# fresh copies of the files it changes, and configuring stops with a message if a
# patch no longer applies. Nothing is fetched.
#
#   kovra_patch_juce_folder(<wrapper target> <folder below the modules folder> <patch file>...)
#
# Sets the target's KOVRA_PATCHED_JUCE_ROOT property to the folder put on its
# include path, which holds the copies of every call, and appends the patched
# files, relative to it, to its KOVRA_PATCHED_JUCE_FILES property.

function(kovra_patch_juce_folder target folder)
    string(REGEX MATCH "^[^/]+" module "${folder}")
    get_target_property(modules juce::${module} INTERFACE_JUCE_MODULE_PATH)
    if(NOT EXISTS "${modules}/${folder}")
        message(FATAL_ERROR "The framework's ${folder} folder is not in ${modules}")
    endif()
    find_program(KOVRA_PATCH_PROGRAM patch)
    if(NOT KOVRA_PATCH_PROGRAM)
        message(FATAL_ERROR "The 'patch' program is needed to build ${target} against the mended framework files")
    endif()

    # Each wrapper target has copies of its own: two targets may mend the same
    # folder in different ways.
    set(root "${CMAKE_BINARY_DIR}/juce-patched/${target}")
    set(work "${CMAKE_BINARY_DIR}/juce-patched-work/${target}")

    # The files the patches change, relative to the modules folder.
    set(changed)
    foreach(patch_file IN LISTS ARGN)
        set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${patch_file}")
        file(STRINGS "${patch_file}" new_files REGEX "^\\+\\+\\+ ")
        foreach(line IN LISTS new_files)
            string(REGEX REPLACE "^\\+\\+\\+ b/([^\t\r]*).*$" "\\1" path "${line}")
            string(FIND "${path}" "${folder}/" at)
            if(NOT at EQUAL 0 OR path MATCHES "(^|/)\\.\\.?(/|$)")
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
        get_filename_component(parent "${path}" DIRECTORY)
        file(COPY "${modules}/${path}" DESTINATION "${work}/${parent}")
        string(REGEX REPLACE "([][.+*?^$()|\\\\])" "\\\\\\1" pattern "/${path}")
        list(APPEND excluded REGEX "${pattern}$" EXCLUDE)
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
                "${patch_file} no longer applies to the framework files in ${modules}:\n${output}\n"
                "The installed framework has changed: check whether it still needs this mend, then "
                "update or remove the patch (or configure with -DKOVRA_PATCH_JUCE_VST3=OFF or -DKOVRA_PATCH_JUCE_STANDALONE=OFF).")
        endif()
    endforeach()

    # The folder's other files are copied as they stand; file(COPY) keeps their
    # times and skips files already copied, and the patched files are written only
    # when their text changes, so configuring again rebuilds nothing.
    get_filename_component(destination "${root}/${folder}" DIRECTORY)
    file(COPY "${modules}/${folder}" DESTINATION "${destination}" ${excluded})
    foreach(path IN LISTS changed)
        get_filename_component(parent "${root}/${path}" DIRECTORY)
        file(MAKE_DIRECTORY "${parent}")
        file(COPY_FILE "${work}/${path}" "${root}/${path}" ONLY_IF_DIFFERENT)
    endforeach()
    file(REMOVE_RECURSE "${work}")

    # The folder's source files that the wrapper compiles through the interface
    # libraries it links directly.
    string(REGEX REPLACE "([][.+*?^$()|\\\\])" "\\\\\\1" installed "${modules}/${folder}/")
    set(swapped)
    get_target_property(links ${target} LINK_LIBRARIES)
    foreach(library IN LISTS links)
        if(NOT TARGET "${library}")
            continue()
        endif()
        get_target_property(aliased "${library}" ALIASED_TARGET)
        if(aliased)
            set(library "${aliased}")
        endif()
        get_target_property(type "${library}" TYPE)
        if(type STREQUAL "INTERFACE_LIBRARY")
            get_target_property(sources "${library}" INTERFACE_SOURCES)
            if(sources)
                list(TRANSFORM sources REPLACE "^${installed}" "${root}/${folder}/" OUTPUT_VARIABLE copied)
                if(NOT copied STREQUAL sources)
                    set_property(TARGET "${library}" PROPERTY INTERFACE_SOURCES "${copied}")
                    list(APPEND swapped "${library}")
                endif()
            endif()
        endif()
    endforeach()

    target_include_directories(${target} BEFORE PRIVATE "${root}")
    set_property(TARGET ${target} PROPERTY KOVRA_PATCHED_JUCE_ROOT "${root}")
    set_property(TARGET ${target} APPEND PROPERTY KOVRA_PATCHED_JUCE_FILES ${changed})
    list(LENGTH ARGN count)
    set(compiled "")
    if(swapped)
        list(JOIN swapped ", " swapped)
        set(compiled "; the sources of ${swapped} compile from the copy")
    endif()
    message(STATUS "${target} builds against ${root}/${folder}, with ${count} patch(es) applied to ${changed}${compiled}")
endfunction()
