# The viewer: its mouse arithmetic (no display), its render state and frames
# on the shared test window, and the built executable as a user meets it.

# X windows, XTest input and child processes, for every test that meets real
# windows or starts programs of its own (the dialog and start-up tests too).
find_library(XTST_LIBRARY Xtst REQUIRED)
add_library(x_session STATIC support/x_session.cpp support/child_process.cpp)
target_include_directories(x_session PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(x_session PUBLIC X11::X11 ${XTST_LIBRARY})

# Fixture assets written by the tests, and the driver that starts the
# executable and talks to its window through Xlib and XTest.
add_library(viewer_test_support STATIC support/asset_fixtures.cpp support/app_driver.cpp support/app_process.cpp)
target_include_directories(viewer_test_support PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(viewer_test_support PUBLIC x_session)
target_compile_definitions(viewer_test_support PRIVATE VELUNDA_EXE="$<TARGET_FILE:velunda>")

add_executable(viewer_mouse_tests viewer_mouse_tests.cpp)
target_link_libraries(viewer_mouse_tests PRIVATE viewer_core GTest::gtest_main)
gtest_discover_tests(viewer_mouse_tests)

add_executable(viewer_gl_tests viewer_render_state_tests.cpp viewer_frame_tests.cpp viewer_mouse_callback_tests.cpp)
target_link_libraries(viewer_gl_tests PRIVATE viewer_core viewer_test_support test_support GTest::gtest_main)
gtest_discover_tests(viewer_gl_tests PROPERTIES LABELS display)

# The executable's tests start velunda itself and drive the one X display
# with real pointer and key events, so nothing else may run beside them.
add_executable(app_tests app_window_tests.cpp app_input_tests.cpp app_startup_tests.cpp)
target_link_libraries(app_tests PRIVATE viewer_test_support test_support GTest::gtest_main)
target_compile_definitions(app_tests PRIVATE VELUNDA_SAMPLE_ASSETS="${CMAKE_BINARY_DIR}/assets")
add_dependencies(app_tests velunda assets)
gtest_discover_tests(app_tests PROPERTIES LABELS display RUN_SERIAL TRUE TIMEOUT 120)
