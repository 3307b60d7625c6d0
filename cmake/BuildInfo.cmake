# The build number and commit shown in the panel's about text, read from git when
# the build is configured; outside a checkout (or without git) "0" and "unknown".
set(KOVRA_BUILD_NUMBER "0")
set(KOVRA_COMMIT "unknown")
find_package(Git QUIET)
if(GIT_FOUND)
    execute_process(COMMAND ${GIT_EXECUTABLE} rev-list --count HEAD
        WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
        OUTPUT_VARIABLE count OUTPUT_STRIP_TRAILING_WHITESPACE
        RESULT_VARIABLE countResult ERROR_QUIET)
    execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --short HEAD
        WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
        OUTPUT_VARIABLE commit OUTPUT_STRIP_TRAILING_WHITESPACE
        RESULT_VARIABLE commitResult ERROR_QUIET)
    if(countResult EQUAL 0 AND commitResult EQUAL 0 AND NOT count STREQUAL "" AND NOT commit STREQUAL "")
        set(KOVRA_BUILD_NUMBER "${count}")
        set(KOVRA_COMMIT "${commit}")
    endif()
endif()
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/cmake/BuildInfo.cpp.in ${CMAKE_CURRENT_BINARY_DIR}/generated/BuildInfo.cpp @ONLY)
