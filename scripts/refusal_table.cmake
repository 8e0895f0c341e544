# Reads the cases of a refusal table: a source file whose lines
# `// refuse NAME REGEX` each declare a case, compiled with -DREFUSE_NAME and
# passing only when the compiler refuses it with a message matching REGEX
# (scripts/expect_refusal.cmake runs one).
#
# A table fails as a whole, before any case runs, when
#  - a `// refuse` line is not `// refuse NAME REGEX`;
#  - a REGEX holds `;`, where CMake's lists split it (`.` matches one);
#  - a REGEX has an alternative that is a bare name or word (`PackedArrayBase`,
#    `ambiguous`): every error that echoes the line's code matches it, so a
#    case refused for another reason (a typo, a wrong count of template
#    arguments) still passed. A pattern quotes the compiler's message for the
#    refusal the case is about, in g++'s and in clang's words;
#  - a block of the file switched on by REFUSE_NAME has no line for NAME (its
#    case would never run), or a line names a case that no block switches on.
#
#   include(refusal_table.cmake)
#   refusal_table(<file> <out-var>)   sets <out-var> to NAME;REGEX;NAME;REGEX...
#   cmake -DTABLE=<file> -P refusal_table.cmake   checks one table alone
cmake_minimum_required(VERSION 3.20)

function(refusal_table file out)
  file(STRINGS ${file} lines REGEX "^// refuse ")
  set(cases)
  set(names)
  foreach(line ${lines})
    if(NOT line MATCHES "^// refuse ([A-Za-z0-9_]+) (.+)$")
      message(FATAL_ERROR "${file}: a refusal line reads `// refuse NAME REGEX`: ${line}")
    endif()
    set(name ${CMAKE_MATCH_1})
    set(regex "${CMAKE_MATCH_2}")
    string(FIND "${regex}" ";" semicolon)
    if(NOT semicolon EQUAL -1)
      message(FATAL_ERROR "${file}: case ${name}: a pattern cannot hold `;`, which splits it in the list of cases "
                          "(each later case would get another case's pattern): match it with `.`")
    endif()
    string(REPLACE "|" ";" alternatives "${regex}")
    foreach(alternative ${alternatives})
      if(alternative MATCHES "^[A-Za-z_][A-Za-z0-9_:]*$")
        message(FATAL_ERROR "${file}: case ${name}: `${alternative}` is a bare name, which any error that "
                            "echoes the code matches: quote the compiler's message for this refusal "
                            "(g++'s and clang's)")
      endif()
    endforeach()
    list(APPEND names ${name})
    list(APPEND cases ${name} "${regex}")
  endforeach()
  # The names that the file's conditional blocks test.
  file(STRINGS ${file} conditions REGEX "^[ \t]*#[ \t]*(if|ifdef|elif)[ \t].*REFUSE_")
  set(blocks)
  foreach(condition ${conditions})
    string(REGEX MATCHALL "REFUSE_[A-Za-z0-9_]+" used "${condition}")
    foreach(u ${used})
      string(REGEX REPLACE "^REFUSE_" "" u ${u})
      list(APPEND blocks ${u})
    endforeach()
  endforeach()
  foreach(block ${blocks})
    if(NOT block IN_LIST names)
      message(FATAL_ERROR "${file}: the block of REFUSE_${block} has no `// refuse ${block} REGEX` line, "
                          "so its case never runs")
    endif()
  endforeach()
  foreach(name ${names})
    if(NOT name IN_LIST blocks)
      message(FATAL_ERROR "${file}: `// refuse ${name}` names a case that no block of REFUSE_${name} switches on")
    endif()
  endforeach()
  set(${out} "${cases}" PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  if(NOT DEFINED TABLE)
    message(FATAL_ERROR "refusal_table: no TABLE given")
  endif()
  refusal_table(${TABLE} cases)
  list(LENGTH cases n)
  math(EXPR n "${n} / 2")
  message(STATUS "refusal_table: ${TABLE}: ${n} cases")
endif()
