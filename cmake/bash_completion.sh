#!/usr/bin/env bash
# Writes the bash completion of mode13 from what the program's --help says: its commands, and
# for each command (and for none) its options and its positional arguments; an option's value
# completes from the choices the help lists ({s16,f32}), as a file name when the value is
# text, and not at all when it is a number. A positional argument completes by its name: a
# command (help's) from the commands, a manifest from the .toml files and the folders, any
# other (an image) from the file names; once a command has all of them, nothing. Generated at
# build time, so it offers what the binary takes.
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

# The positional arguments of one help text, one name a line, in order.
positionals_of() {
  awk '
    /^Positionals:$/ { listing = 1; next }
    /^[A-Z][A-Za-z ]*:$/ { listing = 0 }
    listing && /^  [a-z]/ { print $1 }
  '
}

# The case arm for one command: its option words, those that take a value, its positional
# arguments, then what follows each option that takes a value.
arm() {
  local pattern=$1 table=$2 positionals=$3
  local words valued
  words=$(awk '{ gsub(/\|/, " ", $1); printf "%s%s", sep, $1; sep = " " }' "$table")
  valued=$(awk '$2 != "flag" { gsub(/\|/, " ", $1); printf "%s%s", sep, $1; sep = " " }' "$table")
  echo "    $pattern)"
  echo "      options=\"$words\""
  echo "      valued=\"$valued\""
  echo "      positionals=\"$(tr '\n' ' ' <"$positionals" | sed 's/ $//')\""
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
  echo "  local command=\"\" start=1 options=\"\" valued=\"\" positionals=\"\" i n=0"
  echo "  COMPREPLY=()"
  echo "  # The first word that is no option is the command, when it is one."
  echo "  for ((i = 1; i < COMP_CWORD; i++)); do"
  echo "    case \${COMP_WORDS[i]} in"
  echo "      -*) ;;"
  echo "      ${commands// /|}) command=\${COMP_WORDS[i]}; start=\$((i + 1)); break ;;"
  echo "      *) break ;;"
  echo "    esac"
  echo "  done"
  echo "  case \$command in"
  while read -r command; do
    "$program" "$command" --help | options_of >"$work/$command.options"
    "$program" "$command" --help | positionals_of >"$work/$command.positionals"
    arm "$command" "$work/$command.options" "$work/$command.positionals"
  done <"$work/commands"
  # With no command mode13 plays, so the play options and an image are offered there too.
  if grep -qx play "$work/commands"; then
    cat "$work/top" "$work/play.options" | sort -u -k1,1 >"$work/none"
    cp "$work/play.positionals" "$work/none.positionals"
  else
    cp "$work/top" "$work/none"
    : >"$work/none.positionals"
  fi
  arm '""' "$work/none" "$work/none.positionals"
  echo "  esac"
  echo "  if [[ \$cur == -* ]]; then"
  echo "    COMPREPLY=(\$(compgen -W \"\$options\" -- \"\$cur\"))"
  echo "    return"
  echo "  fi"
  echo "  # The positional argument the word is: count the words before it that are no option and"
  echo "  # no option's value."
  echo "  for ((i = start; i < COMP_CWORD; i++)); do"
  echo "    case \${COMP_WORDS[i]} in"
  echo "      -*=*) ;;"
  echo "      -*) [[ \" \$valued \" == *\" \${COMP_WORDS[i]} \"* ]] && ((i++)) ;;"
  echo "      *) ((n++)) ;;"
  echo "    esac"
  echo "  done"
  echo "  local -a wanted=(\$positionals)"
  echo "  case \${wanted[n]-} in"
  echo "    \"\") ;;"
  echo "    command) COMPREPLY=(\$(compgen -W \"$commands\" -- \"\$cur\")) ;;"
  echo "    manifest) COMPREPLY=(\$(compgen -f -X '!*.toml' -- \"\$cur\") \$(compgen -d -- \"\$cur\")) ;;"
  echo "    *) COMPREPLY=(\$(compgen -f -- \"\$cur\")) ;;"
  echo "  esac"
  echo "  if [[ -z \$command && \$n -eq 0 ]]; then"
  echo "    COMPREPLY+=(\$(compgen -W \"$commands\" -- \"\$cur\"))"
  echo "  fi"
  echo "}"
  echo "complete -o filenames -F _mode13 mode13"
} >"$work/mode13"
bash -n "$work/mode13"
mv "$work/mode13" "$output"
