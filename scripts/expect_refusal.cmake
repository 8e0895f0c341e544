# Runs one compile that must be refused, and passes only when it is refused
# for the stated reason: the compiler exits with an error AND its messages
# match EXPECT (a CMake regular expression). A compile that succeeds fails,
# whatever it printed (a warning that happens to match included), and so
# does one refused for some other reason (a typo in the case).
#
#   cmake -DEXPECT=<regex> -P expect_refusal.cmake -- <compiler> <args...>
cmake_minimum_required(VERSION 3.20)

if(NOT DEFINED EXPECT OR EXPECT STREQUAL "")
  message(FATAL_ERROR "expect_refusal: no EXPECT given")
endif()
set(command)
set(seen_separator FALSE)
math(EXPR last "${CMAKE_ARGC} - 1")
foreach(i RANGE ${last})
  if(seen_separator)
    list(APPEND command "${CMAKE_ARGV${i}}")
  elseif(CMAKE_ARGV${i} STREQUAL "--")
    set(seen_separator TRUE)
  endif()
endforeach()
if(NOT command)
  message(FATAL_ERROR "expect_refusal: no compile command after --")
endif()

execute_process(COMMAND ${command} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
set(said "${out}${err}")
# The compiler's own lines as it wrote them, then the verdict.
message(NOTICE "${said}")
if(status STREQUAL "0")
  message(FATAL_ERROR "expect_refusal: compiled, so nothing was refused (expected a refusal matching the case's pattern)")
endif()
if(NOT said MATCHES "${EXPECT}")
  message(FATAL_ERROR "expect_refusal: refused (${status}), but no message matches the case's pattern: ${EXPECT}")
endif()
message(STATUS "expect_refusal: refused, as expected")
