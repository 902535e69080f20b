# Configures the release preset in a folder of its own (no build) and checks from its compile
# commands that the test network is left out: no file of src/test_network/ is compiled and no
# source sees KELVARAN_TEST_NETWORK. Run by ctest; cheap enough for every CI run.
#   cmake -DSOURCE_DIR=… -DBINARY_DIR=… -P check_release_configuration.cmake
execute_process(
    COMMAND ${CMAKE_COMMAND} --preset release -S ${SOURCE_DIR} -B ${BINARY_DIR}
        -DCMAKE_EXPORT_COMPILE_COMMANDS=ON
    WORKING_DIRECTORY ${SOURCE_DIR}
    RESULT_VARIABLE configured
    OUTPUT_VARIABLE output
    ERROR_VARIABLE output)
if(NOT configured EQUAL 0)
    message(FATAL_ERROR "the release preset does not configure:\n${output}")
endif()
file(READ ${BINARY_DIR}/compile_commands.json commands)
if(NOT commands MATCHES "src/main/app_main\\.cpp")
    message(FATAL_ERROR "the release compile commands do not list the launcher's sources")
endif()
if(commands MATCHES "src/test_network/")
    message(FATAL_ERROR "a release build compiles the test network (src/test_network/)")
endif()
if(commands MATCHES "KELVARAN_TEST_NETWORK")
    message(FATAL_ERROR "a release build defines KELVARAN_TEST_NETWORK")
endif()
message(STATUS "the release preset leaves the test network out")
