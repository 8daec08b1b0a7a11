#!/usr/bin/env bash
# Writes the man page mode13(1) from what the program's --help says: help2man turns the
# top-level help into the page, and each command's own --help becomes a part of its COMMANDS
# section, so the page says what the binary says and cannot fall behind it. Its NAME line and
# DESCRIPTION are the package's summary and description. OUTPUT is written gzip-compressed, as
# man pages are installed.
#
#   cmake/man_page.sh PROGRAM VERSION SUMMARY DESCRIPTION OUTPUT.gz
set -euo pipefail
program=$1
version=$2
summary=$3
description=$4
output=$5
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
    # CLI11 pads an option with its type to column 31 and starts the description there; an
    # option and type of 28 characters or more stand alone, the description on the next line
    # from column 31. Column 30 alone is no sign: a long type may have a space there too.
    function beside(i) {
      if (length(line[i]) <= 30 || substr(line[i], 30, 1) != " ") return 0
      return substr(line[i], 29, 1) == " " || !continues(i + 1)
    }
    function continues(i) {
      return length(line[i]) > 30 && substr(line[i], 1, 30) ~ /^ *$/ && substr(line[i], 31, 1) != " "
    }
    { line[NR] = $0 }
    END {
      for (i = 1; i <= NR; ++i) {
        s = line[i]
        if (i == 1) { print ".PP"; print roff(s) }
        else if (s ~ /^Usage: /) {
          sub(/^Usage: /, "", s); print ".PP"; print "\\fBUsage:\\fR " roff(s)
        }
        else if (s == "") continue
        else if (s ~ /^[A-Z][A-Za-z ]*:$/) { print ".PP"; print "\\fB" s "\\fR" }
        else if (s ~ /^  [^ ]/) {
          if (beside(i)) {
            name = substr(s, 3, 28)
            sub(/ +$/, "", name)
            print ".TP"; print "\\fB" tag(roff(name)) "\\fR"
            print roff(substr(s, 31))
          } else {
            name = substr(s, 3)
            sub(/ +$/, "", name)
            print ".TP"; print "\\fB" tag(roff(name)) "\\fR"
          }
        }
        else if (s ~ /^   +[^ ]/) { sub(/^ +/, "", s); print roff(s) }
        else { print ".PP"; print roff(s) }
      }
    }
  '
}

{
  # In place of help2man's, which would be the help's first line: the NAME line again.
  echo "[=DESCRIPTION]"
  echo ".B mode13"
  echo "${description,}" | sed 's/\\/\\e/g; s/^[.'"'"']/\\\&&/'
  echo "[COMMANDS]"
  while read -r command; do
    echo ".SS \"mode13 $command\""
    "$program" "$command" --help | to_man
  done < <("$here/help_commands.sh" "$program")
} >"$work/commands.h2m"

help2man --no-info --version-string="$version" --name="$summary" \
  --include="$work/commands.h2m" --output="$work/mode13.1" "$program"
# -n: no name or time stamp in the file, so the same page gives the same bytes.
gzip -9 -n -c "$work/mode13.1" >"$work/mode13.1.gz"
mv "$work/mode13.1.gz" "$output"
