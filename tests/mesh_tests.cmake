# Mesh reader and Mesh object: GL-free tests, then the ones that draw on a display.
add_executable(mesh_tests mesh_text_tests.cpp mesh_reader_tests.cpp mesh_object_tests.cpp)
target_link_libraries(mesh_tests PRIVATE mesh GTest::gtest_main)
gtest_discover_tests(mesh_tests)

add_executable(mesh_display_tests mesh_display_tests.cpp)
target_link_libraries(mesh_display_tests PRIVATE mesh test_support GTest::gtest_main)
gtest_discover_tests(mesh_display_tests PROPERTIES LABELS display)
