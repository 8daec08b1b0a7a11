# cmake --install into a scratch prefix gives bin/mode13, its modules in lib/mode13/ (which the
# installed binary opens there: it writes a video), the man page mode13(1) gzip-compressed and
# the bash completion. The page has a part for every command the installed binary's --help
# lists and names each of that command's options, each as a whole tag with its type and default
# and its description after it; its DESCRIPTION is more than the NAME line again. The
# completion offers every command, and completes each command's positional arguments as what
# they are. The package's description names every kind of output. Run as
#   cmake -DBUILD_DIR=build/debug -DSCRATCH=dir -P tests/install_layout.cmake
cmake_minimum_required(VERSION 3.22)
file(REMOVE_RECURSE ${SCRATCH})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${SCRATCH}
                RESULT_VARIABLE failed OUTPUT_QUIET ERROR_VARIABLE why)
if(failed)
  message(FATAL_ERROR "cmake --install failed: ${why}")
endif()

set(program ${SCRATCH}/bin/mode13)
set(page ${SCRATCH}/share/man/man1/mode13.1.gz)
set(completion ${SCRATCH}/share/bash-completion/completions/mode13)
set(modules ${SCRATCH}/lib/mode13/mode13-play.so ${SCRATCH}/lib/mode13/mode13-video.so)
foreach(file IN ITEMS ${program} ${page} ${completion} ${modules})
  if(NOT EXISTS ${file})
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()
file(GLOB installed_modules ${SCRATCH}/lib/mode13/*)
list(SORT installed_modules)
if(NOT installed_modules STREQUAL modules)
  message(FATAL_ERROR "lib/mode13/ holds ${installed_modules}, not ${modules}")
endif()
# The installed binary finds its video module beside it, not the build tree's.
execute_process(COMMAND ${program} render --key-at 0 --video-scale 1 --video ${SCRATCH}/a.gif
                RESULT_VARIABLE failed OUTPUT_QUIET ERROR_VARIABLE why)
if(failed OR NOT EXISTS ${SCRATCH}/a.gif)
  message(FATAL_ERROR "the installed mode13 writes no video: ${why}")
endif()
if(EXISTS ${SCRATCH}/share/man/man1/mode13.1)
  message(FATAL_ERROR "the man page is installed uncompressed too")
endif()
file(READ ${page} magic LIMIT 2 HEX)
if(NOT magic STREQUAL "1f8b")
  message(FATAL_ERROR "${page} is not gzip-compressed (it starts ${magic})")
endif()
execute_process(COMMAND gzip -dc ${page} OUTPUT_VARIABLE man RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "gzip -dc ${page} failed")
endif()

execute_process(COMMAND ${program} --help OUTPUT_VARIABLE help RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${program} --help failed")
endif()
# The commands: the entries of the heading that ends in "ommands:", up to the blank line.
string(REGEX MATCH "ommands:\n(  [^\n]*\n)+" listing "${help}")
string(REGEX MATCHALL "\n  [a-z][a-z0-9_-]*" entries "${listing}")
list(TRANSFORM entries STRIP)
list(LENGTH entries count)
if(count LESS 6)
  message(FATAL_ERROR "mode13 --help lists ${count} commands: ${entries}")
endif()

# A help text's words as the man page writes them: a backslash is \e; in an option's name, a
# tag, a hyphen is a hyphen-minus to man: \-.
function(man_text text out)
  string(REPLACE "\\" "\\e" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()
function(man_escaped text out)
  man_text("${text}" text)
  string(REPLACE "-" "\\-" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# Every option and positional entry of a help text, as the man page must give it: "\fBNAME
# TYPE\fR" on a line of its own after .TP, its description on the next. CLI11 pads an entry's
# name and type to column 31 and starts the description there; an entry too long for that
# stands alone on its line, its description on the next from column 31.
set(padding "                              ")
function(check_entries command help list)
  set(found "${${list}}")
  set(rest "${help}\n\n")
  set(previous "")
  while(NOT rest STREQUAL "")
    string(FIND "${rest}" "\n" end)
    string(SUBSTRING "${rest}" 0 ${end} line)
    math(EXPR next "${end} + 1")
    string(SUBSTRING "${rest}" ${next} -1 rest)
    if(previous MATCHES "^  [^ ]")
      string(LENGTH "${line}" length)
      set(continued FALSE)
      if(length GREATER 30)
        string(SUBSTRING "${line}" 0 30 indent)
        string(SUBSTRING "${line}" 30 1 first)
        if(indent STREQUAL padding AND NOT first STREQUAL " ")
          set(continued TRUE)
        endif()
      endif()
      string(LENGTH "${previous}" previous_length)
      if(continued)
        string(STRIP "${previous}" name)
        string(STRIP "${line}" description)
      elseif(previous_length GREATER 30)
        string(SUBSTRING "${previous}" 0 30 name)
        string(STRIP "${name}" name)
        string(SUBSTRING "${previous}" 30 -1 description)
      else()
        string(STRIP "${previous}" name)
        set(description "")
      endif()
      man_escaped("${name}" tag)
      man_text("${description}" text)
      string(FIND "${man}" ".TP\n\\fB${tag}\\fR\n${text}" at)
      if(at LESS 0)
        string(APPEND found "\n  the man page does not give mode13 ${command}'s '${name}' "
               "whole, its description after it")
      endif()
    endif()
    set(previous "${line}")
  endwhile()
  set(${list} "${found}" PARENT_SCOPE)
endfunction()

file(READ ${completion} words)
set(faults "")
foreach(command IN LISTS entries)
  string(FIND "${man}" ".SS \"mode13 ${command}\"" at)
  if(at LESS 0)
    string(APPEND faults "\n  the man page has no part for mode13 ${command}")
  endif()
  string(REGEX MATCH "[ |\"]${command}[ |)\"]" offered "${words}")
  if(NOT offered)
    string(APPEND faults "\n  the completion does not offer ${command}")
  endif()
  execute_process(COMMAND ${program} ${command} --help OUTPUT_VARIABLE command_help)
  string(REGEX MATCHALL "\n  (-[a-z],)?--[a-z][a-z0-9-]*" options "${command_help}")
  foreach(option IN LISTS options)
    string(REGEX REPLACE ".*--" "--" option "${option}")
    man_escaped("${option}" escaped)
    string(FIND "${man}" "${escaped}" at)
    if(at LESS 0)
      string(APPEND faults "\n  the man page does not name mode13 ${command} ${option}")
    endif()
  endforeach()
  check_entries(${command} "${command_help}" faults)
endforeach()

# The DESCRIPTION: not the NAME line once more.
string(REGEX MATCH "\\.SH NAME\n([^\n]*)\n" name_line "${man}")
set(name_line "${CMAKE_MATCH_1}")
string(REGEX MATCH "\\.SH DESCRIPTION\n([^.][^\n]*\n|\\.[^S][^\n]*\n)*" description "${man}")
string(FIND "${description}" "${name_line}" at)
string(LENGTH "${description}" length)
if(name_line STREQUAL "" OR at GREATER_EQUAL 0 OR length LESS 200)
  string(APPEND faults "\n  the man page's DESCRIPTION tells no more than its NAME line "
         "'${name_line}':\n${description}")
endif()

# The package's description names each kind of output: snapshots, sound, trace and video.
file(READ ${BUILD_DIR}/CPackConfig.cmake cpack)
string(REGEX MATCH "set\\(CPACK_PACKAGE_DESCRIPTION \"([^\"]*)\"" package "${cpack}")
foreach(kind IN ITEMS PNG WAV trace video)
  string(FIND "${CMAKE_MATCH_1}" "${kind}" at)
  if(at LESS 0)
    string(APPEND faults "\n  the package's description does not mention ${kind}")
  endif()
endforeach()

# The completion, as bash asks it in a folder of a manifest, an image, a text file and a folder:
# the words typed before, the word being completed and the words offered.
set(folder ${SCRATCH}/completing)
file(MAKE_DIRECTORY ${folder}/shots)
file(TOUCH ${folder}/intro.toml ${folder}/intro.bin ${folder}/notes.txt)
list(JOIN entries " " all_commands)
set(files "intro.bin intro.toml notes.txt shots")
set(cases
    "help||${all_commands}"
    "help|re|render"
    "help render||"
    "build||intro.toml shots"
    "build -o out.bin||intro.toml shots"
    "build intro.toml||"
    "build -o||${files}"
    "version||"
    "info||${files}"
    "info intro.bin||"
    "check --json||${files}"
    "render --trace t.jsonl||${files}"
    "render --speaker||cone filtered lineout piezo raw"
    "unpack -o shots||${files}"
    "intro.bin||"
    "|v|version")
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" parts "${case}")
  list(GET parts 0 typed)
  list(GET parts 1 current)
  list(GET parts 2 expected)
  set(asking "source '${completion}'
COMP_WORDS=(mode13 ${typed} '${current}'); COMP_CWORD=$((\${#COMP_WORDS[@]} - 1))
_mode13
printf '%s\\n' \"\${COMPREPLY[@]}\" | sed '/^$/d' | LC_ALL=C sort -u | tr '\\n' ' '")
  execute_process(COMMAND bash -c "${asking}" WORKING_DIRECTORY ${folder}
                  OUTPUT_VARIABLE offered RESULT_VARIABLE failed)
  string(STRIP "${offered}" offered)
  string(REPLACE " " ";" expected_list "${expected}")
  list(SORT expected_list)
  list(JOIN expected_list " " expected)
  if(failed OR NOT offered STREQUAL expected)
    string(APPEND faults "\n  the completion of 'mode13 ${typed} ${current}' offers '${offered}', "
           "not '${expected}'")
  endif()
endforeach()

if(faults)
  message(FATAL_ERROR "the installed files miss:${faults}")
endif()
file(REMOVE_RECURSE ${SCRATCH})
