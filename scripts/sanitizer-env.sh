# Sourced by the commands that run the sanitizer test build's programs.
# Every sanitizer report ends the process with a failing status (UBSan is
# compiled not to recover); leaks are checked at every exit, with only the
# system GL, X and GLUT libraries suppressed. A failed allocation returns
# null, as the plain allocator does, rather than aborting.
# tests/CMakeLists.txt reads the three export lines too (for the tests that
# carry their own environment): keep each on one line, quoted.
sanitizer_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:halt_on_error=1:allocator_may_return_null=1"
export LSAN_OPTIONS="suppressions=$sanitizer_root/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
unset sanitizer_root
