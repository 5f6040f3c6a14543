# Sourced by the commands that run the sanitizer test build's programs.
# Every sanitizer report ends the process with a failing status (UBSan is
# compiled not to recover); leaks are checked at every exit, with only the
# system GL, X and GLUT libraries suppressed. A failed allocation returns
# null, as the plain allocator does, rather than aborting.
# tests/CMakeLists.txt reads the three export lines too (for the tests that
# carry their own environment): keep each on one line, quoted.
sanitizer_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# The leak check does not follow __tls_get_addr (intercept_tls_get_addr=0):
# with Mesa's dynamically loaded TLS its scan of a thread's dynamic TLS
# could read a bogus range and end the checker itself ("Tracer caught
# signal 11") at an offscreen snapshot's exit.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:halt_on_error=1:allocator_may_return_null=1:intercept_tls_get_addr=0"
export LSAN_OPTIONS="suppressions=$sanitizer_root/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
unset sanitizer_root
