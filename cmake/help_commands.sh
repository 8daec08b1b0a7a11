#!/usr/bin/env bash
# The commands a program's --help lists, one a line: the names under its "Subcommands:" or
# "Commands:" heading, as CLI11 prints them (two spaces, the name, then its description).
#
#   cmake/help_commands.sh PROGRAM
set -euo pipefail
"$1" --help | awk '
  /^[A-Za-z ]*[Cc]ommands:$/ { listing = 1; next }
  listing && /^$/ { listing = 0 }
  listing && /^  [a-z][a-z0-9_-]*( |$)/ { print $1 }
'
