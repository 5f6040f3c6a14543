# The frame's cost in the project's own code: a test that counts allocations
# and file opens made outside GL calls while the default scene is drawn.
add_executable(perf_frame_tests perf_frame_tests.cpp perf_call_counts.cpp)
target_link_libraries(perf_frame_tests PRIVATE viewer_core test_support GTest::gtest_main ${CMAKE_DL_LIBS})
target_compile_definitions(perf_frame_tests PRIVATE VELUNDA_ASSET_DIR="${CMAKE_BINARY_DIR}/assets")
add_dependencies(perf_frame_tests assets)
gtest_discover_tests(perf_frame_tests PROPERTIES LABELS display TIMEOUT 120)
