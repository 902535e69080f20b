# cmake -DOWN_LAUNCHER=… -DOWN_HAS_TEST_NETWORK=ON|OFF -DRELEASE_LAUNCHER=… -P check_release_launcher.cmake
# Fails when the release launcher holds a text of the test-network code; says "no release launcher"
# (which ctest counts as skipped) when there is none to check.
set(markers "KELVARAN_TEST_NETWORK_FILE" "test-network file")

function(texts_found binary out)
    set(found "")
    foreach(marker IN LISTS markers)
        file(STRINGS "${binary}" hits LIMIT_COUNT 1 REGEX "${marker}")
        if(hits)
            list(APPEND found "${marker}")
        endif()
    endforeach()
    set(${out} "${found}" PARENT_SCOPE)
endfunction()

if(OWN_HAS_TEST_NETWORK)
    texts_found("${OWN_LAUNCHER}" own)
    if(NOT own STREQUAL "KELVARAN_TEST_NETWORK_FILE;test-network file")
        message(FATAL_ERROR "the test-network launcher ${OWN_LAUNCHER} lacks the marker texts "
            "(found: '${own}'): this check could not see them in a release launcher either")
    endif()
endif()
if(NOT EXISTS "${RELEASE_LAUNCHER}")
    message("no release launcher at ${RELEASE_LAUNCHER} (build the release preset to check it)")
    return()
endif()
texts_found("${RELEASE_LAUNCHER}" found)
if(found)
    message(FATAL_ERROR "the release launcher ${RELEASE_LAUNCHER} contains test-network code: ${found}")
endif()
message("${RELEASE_LAUNCHER} contains no test-network code")
