# The desktop host: GTK 3 windows with WebKitGTK 4.1 views, as its own static library linked into
# the launcher (kelvaran_core leaves src/host/gtk out, so that nothing else sees GTK).
pkg_check_modules(GTK3 REQUIRED IMPORTED_TARGET gtk+-3.0)
pkg_check_modules(WEBKITGTK REQUIRED IMPORTED_TARGET webkit2gtk-4.1>=2.40)

file(GLOB KELVARAN_GTK_HOST_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/host/gtk/*.cpp)
add_library(kelvaran_gtk_host STATIC ${KELVARAN_GTK_HOST_SOURCES})
target_link_libraries(kelvaran_gtk_host PUBLIC kelvaran_core PRIVATE PkgConfig::GTK3 PkgConfig::WEBKITGTK)
target_link_libraries(kelvaran-launcher PRIVATE kelvaran_gtk_host)

if(KELVARAN_BUILD_TESTS AND KELVARAN_TEST_NETWORK)
    # The smoke test drives the real host in a virtual X server with its own session bus; the
    # settings WebKitGTK needs there belong to this harness, never to the shipped program.
    find_program(KELVARAN_XVFB_RUN xvfb-run REQUIRED)
    find_program(KELVARAN_DBUS_RUN_SESSION dbus-run-session REQUIRED)
    add_executable(gtk_host_smoke ${CMAKE_SOURCE_DIR}/tests/gtk/gtk_host_smoke.cpp)
    target_link_libraries(gtk_host_smoke PRIVATE kelvaran_gtk_host)
    add_test(NAME gtk_host_smoke
        COMMAND ${KELVARAN_DBUS_RUN_SESSION} -- ${KELVARAN_XVFB_RUN} -a -s "-screen 0 1920x1080x24"
            $<TARGET_FILE:gtk_host_smoke> ${CMAKE_BINARY_DIR}/gtk_smoke)
    set_tests_properties(gtk_host_smoke PROPERTIES TIMEOUT 120 RUN_SERIAL TRUE)
    if(KELVARAN_SANITIZE)
        set_tests_properties(gtk_host_smoke PROPERTIES
            ENVIRONMENT "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/gtk/lsan.supp")
    endif()
    # Without a display the host ends at once and names the browser host.
    add_test(NAME gtk_host_without_display
        COMMAND ${CMAKE_COMMAND} -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY
            $<TARGET_FILE:gtk_host_smoke> --phase write ${CMAKE_BINARY_DIR}/gtk_no_display none)
    set_tests_properties(gtk_host_without_display PROPERTIES TIMEOUT 30
        PASS_REGULAR_EXPRESSION "could not open a display.*KELVARAN_HOST=browser")
endif()

if(KELVARAN_BUILD_BENCHMARKS)
    # The floor for the start-up benchmark: one window, one static page, nothing else.
    add_executable(gtk_minimal_page ${CMAKE_SOURCE_DIR}/bench/gtk_minimal_page.cpp)
    target_link_libraries(gtk_minimal_page PRIVATE PkgConfig::GTK3 PkgConfig::WEBKITGTK)
endif()
