# Run as a script (cmake -P) after a build: reads the compiler's dependency
# files of the given object folders and fails unless every object that includes
# HEADER includes the patched copy under PATCHED_ROOT, and at least one does.
#
#   -DOBJECT_FOLDERS=<folder;...>  -DBUILD_FOLDER=<where the compiler ran>
#   -DPATCHED_ROOT=<copy's root>   -DHEADER=<path below the modules folder>

string(REGEX REPLACE "([.+])" "\\\\\\1" header_pattern "${HEADER}")
set(patched 0)
set(unpatched)

foreach(folder IN LISTS OBJECT_FOLDERS)
    file(GLOB_RECURSE depfiles "${folder}/*.d")
    foreach(depfile IN LISTS depfiles)
        file(STRINGS "${depfile}" lines REGEX "${header_pattern}")
        foreach(line IN LISTS lines)
            string(REGEX MATCHALL "[^ \t\\\\]*${header_pattern}" paths "${line}")
            foreach(path IN LISTS paths)
                get_filename_component(path "${path}" ABSOLUTE BASE_DIR "${BUILD_FOLDER}")
                if(path STREQUAL "${PATCHED_ROOT}/${HEADER}")
                    math(EXPR patched "${patched} + 1")
                else()
                    list(APPEND unpatched "${depfile} includes ${path}")
                endif()
            endforeach()
        endforeach()
    endforeach()
endforeach()

if(unpatched)
    list(JOIN unpatched "\n  " text)
    message(FATAL_ERROR "Objects of the plug-in include the framework's unpatched ${HEADER}:\n  ${text}")
endif()
if(patched EQUAL 0)
    message(FATAL_ERROR "No object in ${OBJECT_FOLDERS} includes ${PATCHED_ROOT}/${HEADER}: the check sees nothing")
endif()
message(STATUS "${patched} object(s) of the plug-in include ${HEADER}, all from ${PATCHED_ROOT}")
