#!/usr/bin/env bash
# Writes the man page mode13(1) from what the program's --help says: help2man turns the
# top-level help into the page, and each command's own --help becomes a part of its COMMANDS
# section, so the page says what the binary says and cannot fall behind it.
#
#   cmake/man_page.sh PROGRAM VERSION OUTPUT
set -euo pipefail
program=$1
version=$2
output=$3
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# One command's help as man text: its first line a paragraph, "Usage:" the synopsis, each
# heading ("Options:") a bold line, each option a tagged paragraph whose description may
# follow on the next, deeper-indented line, and any other text a paragraph.
to_man() {
  awk '
    function roff(s) {
      gsub(/\\/, "\\e", s)
      sub(/^[.\047]/, "\\\\&&", s)
      return s
    }
    function tag(s) {
      gsub(/-/, "\\-", s)
      return s
    }
    NR == 1 { print ".PP"; print roff($0); next }
    /^Usage: / { sub(/^Usage: /, ""); print ".PP"; print "\\fBUsage:\\fR " roff($0); next }
    /^$/ { next }
    /^[A-Z][A-Za-z ]*:$/ { print ".PP"; print "\\fB" $0 "\\fR"; next }
    # CLI11 starts a description in column 31, or on the next line when the name reaches it.
    /^  [^ ]/ {
      if (length($0) > 30 && substr($0, 30, 1) == " ") {
        name = substr($0, 3, 28)
        sub(/ +$/, "", name)
        print ".TP"; print "\\fB" tag(roff(name)) "\\fR"
        print roff(substr($0, 31))
      } else {
        print ".TP"; print "\\fB" tag(roff(substr($0, 3))) "\\fR"
      }
      next
    }
    /^   +[^ ]/ { sub(/^ +/, ""); print roff($0); next }
    { print ".PP"; print roff($0) }
  '
}

{
  echo "[COMMANDS]"
  while read -r command; do
    echo ".SS \"mode13 $command\""
    "$program" "$command" --help | to_man
  done < <("$here/help_commands.sh" "$program")
} >"$work/commands.h2m"

help2man --no-info --version-string="$version" --name="VGA intro player and tools" \
  --include="$work/commands.h2m" --output="$work/mode13.1" "$program"
mv "$work/mode13.1" "$output"
