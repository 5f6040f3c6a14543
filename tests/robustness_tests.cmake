# Bad input of every kind: the readers and what the viewer does with their
# results, run GL-free through the GL stand-in (fuzz/gl_stub.cpp), with
# allocation failure reported as null as the plain allocator does.
include(${PROJECT_SOURCE_DIR}/fuzz/stubbed_sources.cmake)

set(ROBUST_SANITIZER_ENV
  "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:halt_on_error=1:allocator_may_return_null=1"
  "LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_SOURCE_DIR}/lsan.supp:print_suppressions=0"
  "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")

add_executable(robust_inputs
  robust_sweep.cpp robust_hostile.cpp robust_corpus.cpp
  ${PROJECT_SOURCE_DIR}/fuzz/scratch.cpp)
velunda_add_stubbed_sources(robust_inputs)
target_compile_definitions(robust_inputs PRIVATE VELUNDA_CORPUS_DIR="${PROJECT_SOURCE_DIR}/fuzz/corpus")
target_link_libraries(robust_inputs PRIVATE GTest::gtest_main)
gtest_discover_tests(robust_inputs TEST_PREFIX robust_inputs.
  PROPERTIES ENVIRONMENT "${ROBUST_SANITIZER_ENV}" TIMEOUT 300
  DISCOVERY_TIMEOUT 60)

# The executable started with each of its files damaged. Each group runs on
# a private Xvfb display of its own, so its boxes and windows are the only
# ones there and the groups can run side by side.
# Under the sanitizers the viewer starts with the sanitizer runtime and the
# software GL driver preloaded (the runtime must come first).
set(ROBUST_VIEWER_PRELOAD "")
if(VELUNDA_SANITIZE)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libasan.so
                  OUTPUT_VARIABLE ROBUST_ASAN_RUNTIME OUTPUT_STRIP_TRAILING_WHITESPACE)
  find_file(ROBUST_DRI_DRIVER swrast_dri.so
            PATHS /usr/lib/x86_64-linux-gnu/dri /usr/lib64/dri /usr/lib/dri NO_DEFAULT_PATH)
  if(EXISTS "${ROBUST_ASAN_RUNTIME}" AND ROBUST_DRI_DRIVER)
    set(ROBUST_VIEWER_PRELOAD "${ROBUST_ASAN_RUNTIME} ${ROBUST_DRI_DRIVER}")
  endif()
endif()
add_executable(robust_startup robust_startup.cpp)
# viewer_test_support starts and stops the viewer; x_session reads its windows.
target_link_libraries(robust_startup PRIVATE viewer_test_support GTest::gtest_main)
target_compile_definitions(robust_startup PRIVATE
  VELUNDA_ASSET_DIR="${CMAKE_BINARY_DIR}/assets"
  VELUNDA_LSAN_SUPPRESSIONS="${CMAKE_CURRENT_SOURCE_DIR}/lsan.supp"
  VELUNDA_VIEWER_PRELOAD="${ROBUST_VIEWER_PRELOAD}")
add_dependencies(robust_startup velunda assets)
foreach(group all_files_intact testobj_msh fur01_bmp fur02_bmp fur03_bmp fur04_bmp fur05_bmp fur06_bmp torus_bmp)
  add_test(NAME robust_startup.${group}
    COMMAND ${PROJECT_SOURCE_DIR}/scripts/with-xvfb.sh $<TARGET_FILE:robust_startup>
            --gtest_filter=EachFile/Startup.*/${group}*)
  set_tests_properties(robust_startup.${group} PROPERTIES LABELS display TIMEOUT 900)
endforeach()
