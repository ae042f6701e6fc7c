# Fails when an include under console/ runs against the layout's direction:
# a host folder (console/emulated/hosts/NAME/) including another host's
# folder; a library (machine/, ansi/, line/, posix/, about/, virtual/,
# console/runtime/) including a host; the machine or the ANSI library including the POSIX kit,
# which only hosts and the line build on; the POSIX kit including anything of
# the emulated PC but itself. Every breach is listed, by file and include.
# ROOT: the tree to check (the project, or a test's fixture).
cmake_minimum_required(VERSION 3.25)
file(GLOB_RECURSE sources RELATIVE ${ROOT} ${ROOT}/console/*.h ${ROOT}/console/*.cpp)
set(breaches "")
foreach(source IN LISTS sources)
  file(STRINGS ${ROOT}/${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*$" "\\1" included "${line}")
    set(breach "")
    if(source MATCHES "^console/emulated/hosts/([^/]+)/")
      set(host ${CMAKE_MATCH_1})
      if(included MATCHES "^console/emulated/hosts/([^/]+)/" AND NOT CMAKE_MATCH_1 STREQUAL host)
        set(breach "the ${host} host includes the ${CMAKE_MATCH_1} host")
      endif()
    elseif(source MATCHES "^console/(emulated/(machine|ansi|line|posix|about|virtual)|runtime)/")
      if(included MATCHES "^console/emulated/hosts/")
        set(breach "a library includes a host")
      elseif(source MATCHES "^console/emulated/(machine|ansi)/" AND included MATCHES "^console/emulated/posix/")
        set(breach "the machine or the ANSI library includes the POSIX kit")
      elseif(source MATCHES "^console/emulated/posix/" AND included MATCHES "^console/emulated/"
             AND NOT included MATCHES "^console/emulated/posix/")
        set(breach "the POSIX kit includes the emulated PC")
      endif()
    endif()
    if(breach)
      list(APPEND breaches "  ${source}: #include \"${included}\" (${breach})")
    endif()
  endforeach()
endforeach()
if(breaches)
  list(JOIN breaches "\n" listed)
  message(FATAL_ERROR "includes against the layout:\n${listed}")
endif()
list(LENGTH sources checked)
message(STATUS "includes: ${checked} files under console/, every include along the layout")
