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
gtest_discover_tests(robust_inputs
  PROPERTIES ENVIRONMENT "${ROBUST_SANITIZER_ENV}" TIMEOUT 300
  DISCOVERY_TIMEOUT 60)
