# Run as a script (cmake -P) after a build: reads the compiler's dependency
# files of the given objects and fails unless, for each of FILES, every object
# that includes it (or compiles it) takes the patched copy under PATCHED_ROOT,
# and at least one object does. Only the objects the build makes now are read:
# a folder of objects may still hold those of an earlier configuration.
#
#   -DOBJECTS=<object;...>        -DBUILD_FOLDER=<where the compiler ran>
#   -DPATCHED_ROOT=<copy's root>  -DFILES=<path below the modules folder;...>

if(NOT FILES)
    message(FATAL_ERROR "No patched file to look for: the check sees nothing")
endif()
set(unpatched)
set(unused)
set(report)

foreach(object IN LISTS OBJECTS)
    if(NOT EXISTS "${object}.d")
        message(FATAL_ERROR "${object} has no dependency file: build the plug-in before checking it")
    endif()
endforeach()

foreach(file IN LISTS FILES)
    string(REGEX REPLACE "([.+])" "\\\\\\1" file_pattern "${file}")
    set(patched 0)

    foreach(object IN LISTS OBJECTS)
        set(depfile "${object}.d")
        file(STRINGS "${depfile}" lines REGEX "${file_pattern}")
        foreach(line IN LISTS lines)
            string(REGEX MATCHALL "[^ \t\\\\]*${file_pattern}" paths "${line}")
            foreach(path IN LISTS paths)
                get_filename_component(path "${path}" ABSOLUTE BASE_DIR "${BUILD_FOLDER}")
                if(path STREQUAL "${PATCHED_ROOT}/${file}")
                    math(EXPR patched "${patched} + 1")
                else()
                    list(APPEND unpatched "${depfile} includes ${path}")
                endif()
            endforeach()
        endforeach()
    endforeach()

    if(patched EQUAL 0)
        list(APPEND unused "${file}")
    endif()
    list(APPEND report "${patched} object(s) of the plug-in include ${file}")
endforeach()

if(unpatched)
    list(JOIN unpatched "\n  " text)
    message(FATAL_ERROR "Objects of the plug-in include the framework's unpatched files:\n  ${text}")
endif()
if(unused)
    list(JOIN unused ", " text)
    message(FATAL_ERROR "No object of the plug-in includes the patched ${text} from ${PATCHED_ROOT}: the check sees nothing")
endif()
list(JOIN report "; " text)
message(STATUS "${text}, all from ${PATCHED_ROOT}")
