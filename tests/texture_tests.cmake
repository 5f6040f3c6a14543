# The BMP reader and texel assembly: plain functions, no display.
add_executable(texture_reader_tests texture_bitmap_tests.cpp texture_texels_tests.cpp)
target_link_libraries(texture_reader_tests PRIVATE textures GTest::gtest_main)
gtest_discover_tests(texture_reader_tests DISCOVERY_MODE PRE_TEST)

# The layer texture builder on a real GL context. freeglut goes first on the
# link line: with the GL libraries ahead of it, the GL driver is unloaded
# before the leak check at exit, and what it still holds is reported as
# leaks from an unknown module that no suppression can name.
add_executable(texture_layer_gl_tests texture_layer_gl_tests.cpp)
target_link_libraries(texture_layer_gl_tests PRIVATE GLUT::GLUT textures test_support GTest::gtest_main)
gtest_discover_tests(texture_layer_gl_tests DISCOVERY_MODE PRE_TEST PROPERTIES LABELS display)

# The error box: its console fallback anywhere, the real dialog on a display.
# The dialog tests drive the pointer and keyboard of the whole display
# through the shared X helpers (x_session, defined with the viewer's tests).
add_executable(platform_console_tests platform_console_tests.cpp)
target_link_libraries(platform_console_tests PRIVATE platform GTest::gtest_main)
gtest_discover_tests(platform_console_tests DISCOVERY_MODE PRE_TEST)

add_executable(platform_dialog_tests platform_dialog_tests.cpp)
target_link_libraries(platform_dialog_tests PRIVATE platform x_session GTest::gtest_main)
gtest_discover_tests(platform_dialog_tests DISCOVERY_MODE PRE_TEST
                     PROPERTIES LABELS display RESOURCE_LOCK x_input_devices)
