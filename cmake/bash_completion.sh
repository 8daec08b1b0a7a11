#!/usr/bin/env bash
# Writes the bash completion of mode13 from what the program's --help says: its commands, and
# for each command (and for none) its options; an option's value completes from the choices the
# help lists ({raw,filtered}), as a file name when the value is text, and not at all when it is
# a number. Generated at build time, so it offers what the binary takes.
#
#   cmake/bash_completion.sh PROGRAM OUTPUT
set -euo pipefail
program=$1
output=$2
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The options of one help text, one a line: "NAMES KIND CHOICES", NAMES joined by "|", KIND
# flag, number or text, CHOICES space-separated ("-" for none).
options_of() {
  awk '
    /^Options:$/ { listing = 1; next }
    /^[A-Z][A-Za-z ]*:$/ { listing = 0 }
    listing && /^  -/ {
      spec = substr($0, 3)
      if (length($0) > 30 && substr($0, 30, 1) == " ") spec = substr($0, 3, 28)
      sub(/ +$/, "", spec)
      names = spec
      sub(/ .*/, "", names)
      gsub(/,/, "|", names)
      type = ""
      if (index(spec, " ") > 0) { type = spec; sub(/^[^ ]* /, "", type) }
      kind = "flag"
      if (type ~ /^(INT|UINT|FLOAT|NUMBER)/) kind = "number"
      else if (type != "") kind = "text"
      choices = "-"
      if (match(type, /\{[^}]*\}/)) {
        choices = substr(type, RSTART + 1, RLENGTH - 2)
        gsub(/,/, " ", choices)
      }
      print names, kind, choices
    }
  '
}

# The case arm for one command: its option words, then what follows each option that takes a
# value.
arm() {
  local pattern=$1 table=$2
  local words
  words=$(awk '{ gsub(/\|/, " ", $1); printf "%s%s", sep, $1; sep = " " }' "$table")
  echo "    $pattern)"
  echo "      options=\"$words\""
  echo "      case \$prev in"
  while read -r names kind choices; do
    case $kind in
      flag) ;;
      number) echo "        $names) return ;;" ;;
      text)
        if [[ $choices == "-" ]]; then
          echo "        $names) COMPREPLY=(\$(compgen -f -- \"\$cur\")); return ;;"
        else
          echo "        $names) COMPREPLY=(\$(compgen -W \"$choices\" -- \"\$cur\")); return ;;"
        fi
        ;;
    esac
  done <"$table"
  echo "      esac"
  echo "      ;;"
}

"$here/help_commands.sh" "$program" >"$work/commands"
commands=$(tr '\n' ' ' <"$work/commands" | sed 's/ $//')
"$program" --help | options_of >"$work/top"
{
  echo "# bash completion for mode13, made from its --help when it was built"
  echo "_mode13() {"
  echo "  local cur=\${COMP_WORDS[COMP_CWORD]} prev=\${COMP_WORDS[COMP_CWORD-1]}"
  echo "  local command=\"\" options=\"\" i"
  echo "  COMPREPLY=()"
  echo "  for ((i = 1; i < COMP_CWORD; i++)); do"
  echo "    case \${COMP_WORDS[i]} in"
  echo "      ${commands// /|}) command=\${COMP_WORDS[i]}; break ;;"
  echo "    esac"
  echo "  done"
  echo "  case \$command in"
  while read -r command; do
    "$program" "$command" --help | options_of >"$work/$command.options"
    arm "$command" "$work/$command.options"
  done <"$work/commands"
  # With no command mode13 plays, so the play options and an image are offered there too.
  if grep -qx play "$work/commands"; then
    cat "$work/top" "$work/play.options" | sort -u -k1,1 >"$work/none"
  else
    cp "$work/top" "$work/none"
  fi
  arm '""' "$work/none"
  echo "  esac"
  echo "  if [[ \$cur == -* ]]; then"
  echo "    COMPREPLY=(\$(compgen -W \"\$options\" -- \"\$cur\"))"
  echo "  elif [[ -z \$command ]]; then"
  echo "    COMPREPLY=(\$(compgen -W \"$commands\" -- \"\$cur\") \$(compgen -f -- \"\$cur\"))"
  echo "  else"
  echo "    COMPREPLY=(\$(compgen -f -- \"\$cur\"))"
  echo "  fi"
  echo "}"
  echo "complete -o filenames -F _mode13 mode13"
} >"$work/mode13"
bash -n "$work/mode13"
mv "$work/mode13" "$output"
