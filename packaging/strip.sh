#!/usr/bin/env bash
# The package's strip, as Debian's own packaging strips programs: the
# symbols and also the compiler's .comment and .note notes, which an
# installed program does not need.
exec strip --remove-section=.comment --remove-section=.note --strip-unneeded "$@"
