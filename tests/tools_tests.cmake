# The sample asset generator: mesh geometry, bitmap files, fur maps. No display.
add_executable(tools_asset_tests tools_asset_tests.cpp)
target_link_libraries(tools_asset_tests PRIVATE asset_gen mesh GTest::gtest_main)
gtest_discover_tests(tools_asset_tests)

# Without an output folder the samples command names what is missing and exits 2.
add_test(NAME tools_samples_usage COMMAND velunda-tool samples)
set_tests_properties(tools_samples_usage PROPERTIES WILL_FAIL TRUE)
