#!/usr/bin/env bash
# Writes the manual page of velunda-tool from the built program's own help,
# so the page always says what --help says: help2man turns
# `velunda-tool --help` into the page's synopsis, description and options,
# and every subcommand that this help lists gets its own part of the
# COMMANDS section, made from `velunda-tool COMMAND --help`. A subcommand
# added to the program appears on the page without an edit here. The
# sections that --help cannot give (exit status, files, see also) come from
# the hand-written include file.
# Usage: tool-man-page.sh TOOL INCLUDE OUT
set -euo pipefail
tool=$(realpath "$1")
include=$(realpath "$2")
out=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# help2man runs the program through the shell, unquoted: run it from its
# own folder by a plain name, so the build folder's path cannot split.
cd "$(dirname "$tool")"
name=./$(basename "$tool")

# Subcommand names: the lines of the "Subcommands:" block that start with one.
commands=$("$name" --help | awk '/^Subcommands:/ { inside = 1; next }
                                 inside && /^$/ { exit }
                                 inside && /^  [a-z][a-z0-9-]*( |$)/ { print $1 }')
if [ -z "$commands" ]; then
  echo "tool-man-page.sh: '$tool --help' lists no subcommands" >&2
  exit 1
fi

# One subcommand's own page, reshaped into a part of COMMANDS: its synopsis
# under a subheading named for it, its description as a paragraph, each of
# its sections (Positionals, Options, Examples, ...) under a bold line, and
# the lines of an example block set without filling, so that each command
# stays one line that copies as typed. A line that starts with "[" or "/"
# would open a section of the include file, so it is escaped.
commandPart() {
  awk -v command="$1" '
    /^\.SH SYNOPSIS/ { print ".SS \"" command "\""; printing = 1; next }
    !printing { next }
    /^\.SH DESCRIPTION/ { print ".PP"; next }
    /^\.S[HS] / {
      if (examples) print ".fi"
      title = substr($0, 5); gsub(/"/, "", title)
      if ($1 == ".SH") title = substr(title, 1, 1) tolower(substr(title, 2)) ":"
      print ".PP"; print ".B \"" title "\""
      examples = (title ~ /^Examples?:$/); next
    }
    /^\./ {
      if (examples && $1 != ".IP") { print ".fi"; examples = 0 }
      print
      if (examples) print ".nf"
      next
    }
    /^[[\/]/ { $0 = "\\&" $0 }
    { print }
    END { if (examples) print ".fi" }'
}

{
  echo "[COMMANDS]"
  for command in $commands; do
    help2man --no-info --version-string=unused --help-option="$command --help" "$name" | commandPart "$command"
  done
} > "$work/commands.h2m"

help2man --no-info --include="$work/commands.h2m" --include="$include" --output="$work/page.1" "$name"
mv "$work/page.1" "$out"
