# The trust settings of the network object (the manifest-signing public key built into the
# launcher), and the tools of the test network: kelvaran-fakenet and the release-build check.
#
# KELVARAN_MANIFEST_PUBLIC_KEY_PEM is a PEM SubjectPublicKeyInfo of a P-256 key (the begin marker,
# the Base64 lines, the end marker; line ends as "\n" escapes or real line breaks). It becomes the
# generated header kelvaran_manifest_key.hpp, one CRLF-ended line per PEM line. The default is a
# placeholder: a well-formed P-256 key whose private half was thrown away, so it verifies no
# manifest at all. A deployment sets the network's own key.
set(KELVARAN_MANIFEST_KEY_PLACEHOLDER
    "-----BEGIN PUBLIC KEY-----\\nMFkwEwYHKoZIzj0CAQYIKoZIzj0DAQcDQgAEBYuXiGWBP+cRqorajGyg4Gypa8xs\\n51wVAv1FxgXOPf9w1YWueLGfP+5Hpsr+HyMwavPv7BTFixpOWlQvtHb8Xw==\\n-----END PUBLIC KEY-----\\n")
set(KELVARAN_MANIFEST_PUBLIC_KEY_PEM "${KELVARAN_MANIFEST_KEY_PLACEHOLDER}" CACHE STRING
    "Manifest-signing public key (PEM, P-256); the default is a placeholder that verifies nothing")
if(KELVARAN_MANIFEST_PUBLIC_KEY_PEM STREQUAL KELVARAN_MANIFEST_KEY_PLACEHOLDER)
    message(STATUS "Manifest key: the placeholder (set KELVARAN_MANIFEST_PUBLIC_KEY_PEM for a deployment)")
endif()

string(REPLACE "\\n" "\n" kelvaran_pem "${KELVARAN_MANIFEST_PUBLIC_KEY_PEM}")
string(REPLACE "\r" "" kelvaran_pem "${kelvaran_pem}")
string(STRIP "${kelvaran_pem}" kelvaran_pem)
string(REPLACE "\n" ";" kelvaran_pem_lines "${kelvaran_pem}")
list(LENGTH kelvaran_pem_lines kelvaran_pem_count)
list(GET kelvaran_pem_lines 0 kelvaran_pem_first)
list(GET kelvaran_pem_lines -1 kelvaran_pem_last)
if(kelvaran_pem_count LESS 3 OR NOT kelvaran_pem_first STREQUAL "-----BEGIN PUBLIC KEY-----"
        OR NOT kelvaran_pem_last STREQUAL "-----END PUBLIC KEY-----")
    message(FATAL_ERROR "KELVARAN_MANIFEST_PUBLIC_KEY_PEM must be a PEM public key "
        "(-----BEGIN PUBLIC KEY-----, Base64 lines, -----END PUBLIC KEY-----)")
endif()
set(KELVARAN_MANIFEST_PUBLIC_KEY_LITERAL "")
foreach(line IN LISTS kelvaran_pem_lines)
    string(STRIP "${line}" line)
    if(NOT line MATCHES "^(-----(BEGIN|END) PUBLIC KEY-----|[A-Za-z0-9+/]+=?=?)$")
        message(FATAL_ERROR "KELVARAN_MANIFEST_PUBLIC_KEY_PEM has a line that is not Base64: '${line}'")
    endif()
    string(APPEND KELVARAN_MANIFEST_PUBLIC_KEY_LITERAL "    \"${line}\\r\\n\"\n")
endforeach()
configure_file(${CMAKE_CURRENT_LIST_DIR}/manifest_key.hpp.in
    ${KELVARAN_GENERATED_DIR}/kelvaran_manifest_key.hpp @ONLY)

# --- Test-network tools --------------------------------------------------------------------------
if(KELVARAN_BUILD_TESTS)
    # A release launcher must not even contain the name of the test-network variable. Registered in
    # every build: a build without the test network checks its own launcher; a test-network build
    # checks that its own launcher does contain it (so the check can see it) and then the launcher
    # of the release preset when one has been built (skipped otherwise).
    if(KELVARAN_TEST_NETWORK)
        set(kelvaran_release_launcher ${CMAKE_SOURCE_DIR}/build/release/kelvaran-launcher)
    else()
        set(kelvaran_release_launcher $<TARGET_FILE:kelvaran-launcher>)
    endif()
    add_test(NAME release_launcher_has_no_test_network
        COMMAND ${CMAKE_COMMAND}
            -DOWN_LAUNCHER=$<TARGET_FILE:kelvaran-launcher>
            -DOWN_HAS_TEST_NETWORK=${KELVARAN_TEST_NETWORK}
            -DRELEASE_LAUNCHER=${kelvaran_release_launcher}
            -P ${CMAKE_SOURCE_DIR}/cmake/check_release_launcher.cmake)
    set_tests_properties(release_launcher_has_no_test_network PROPERTIES
        SKIP_REGULAR_EXPRESSION "no release launcher at")

    if(KELVARAN_TEST_NETWORK)
        add_executable(kelvaran-fakenet ${CMAKE_SOURCE_DIR}/tests/fakenet/main.cpp)
        target_link_libraries(kelvaran-fakenet PRIVATE kelvaran_test_support)
    endif()
endif()

if(KELVARAN_BUILD_TESTS AND KELVARAN_TEST_NETWORK)
    # The same promise without a second full build: the release preset's configuration leaves the
    # test network's sources and its define out of every compile command.
    add_test(NAME release_configuration_has_no_test_network
        COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${CMAKE_SOURCE_DIR}
            -DBINARY_DIR=${CMAKE_BINARY_DIR}/release-configuration
            -P ${CMAKE_SOURCE_DIR}/cmake/check_release_configuration.cmake)
    set_tests_properties(release_configuration_has_no_test_network PROPERTIES TIMEOUT 120)
endif()
