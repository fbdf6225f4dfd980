# Fails when a source includes a folder it may not use, or Qt where Qt has no place:
#   a core layer       itself and the layers below it; no Qt
#   harlan             (the control library) itself and platform/; no Qt
#   qtmsg, docs        (shared by the programs) themselves and the core
#   ui, cli, tool, sim (the programs) themselves, the core, the shared folders and harlan,
#                      never another program's folder
#   cmake -DSOURCE_DIR=<folder holding src/ and sim/> -DLAYERS="platform;comm;..." -P CheckLayers.cmake
# LAYERS lists the core layers from the lowest up. Every violation is printed as
# "file:line includes X".
cmake_minimum_required(VERSION 3.25)
if(NOT SOURCE_DIR OR NOT LAYERS)
  message(FATAL_ERROR "CheckLayers.cmake needs SOURCE_DIR and LAYERS")
endif()
set(_library harlan)
set(_shared qtmsg docs)
set(_programs ui cli tool sim)
set(_ours ${LAYERS} ${_library} ${_shared} ${_programs})

set(_violations "")

# The folder's place: the simulator sits beside src/, everything else in it.
function(_folder_root folder out)
  if(folder STREQUAL "sim")
    set(${out} "${SOURCE_DIR}" PARENT_SCOPE)
  else()
    set(${out} "${SOURCE_DIR}/src" PARENT_SCOPE)
  endif()
endfunction()

# _check_folder(FOLDER QT_ALLOWED ALLOWED...): adds "file:line includes X (why)" to
# _violations for every include of one of our folders not in ALLOWED (FOLDER itself is), and
# for every Qt include unless QT_ALLOWED.
function(_check_folder folder qt_allowed)
  set(allowed ${folder} ${ARGN})
  _folder_root(${folder} root)
  file(GLOB_RECURSE files LIST_DIRECTORIES false
       "${root}/${folder}/*.h" "${root}/${folder}/*.cpp" "${root}/${folder}/*.c")
  set(found "")
  foreach(file IN LISTS files)
    file(RELATIVE_PATH shown "${root}" "${file}")
    file(STRINGS "${file}" lines)
    set(number 0)
    foreach(line IN LISTS lines)
      math(EXPR number "${number} + 1")
      if(NOT line MATCHES "^[ \t]*#[ \t]*include[ \t]*([\"<])([^\">]+)[\">]")
        continue()
      endif()
      # A failed MATCHES clears the match variables: keep both parts first.
      set(quote "${CMAKE_MATCH_1}")
      set(target "${CMAKE_MATCH_2}")
      if(quote STREQUAL "<" AND target MATCHES "^Q[A-Za-z]*(/|$)")
        if(NOT qt_allowed)
          list(APPEND found "${shown}:${number} includes ${target} (no Qt in ${folder})")
        endif()
        continue()
      endif()
      if(NOT quote STREQUAL "\"" OR NOT target MATCHES "^([A-Za-z_0-9]+)/")
        continue()
      endif()
      set(used "${CMAKE_MATCH_1}")
      if(used IN_LIST _ours AND NOT used IN_LIST allowed)
        list(APPEND found "${shown}:${number} includes ${target} (${folder} may not use ${used})")
      endif()
    endforeach()
  endforeach()
  set(_violations ${_violations} ${found} PARENT_SCOPE)
endfunction()

set(_below "")
foreach(layer IN LISTS LAYERS)
  _check_folder(${layer} FALSE ${_below})
  list(APPEND _below ${layer})
endforeach()
_check_folder(harlan FALSE platform)
foreach(folder IN LISTS _shared)
  _check_folder(${folder} TRUE ${LAYERS})
endforeach()
foreach(program IN LISTS _programs)
  _check_folder(${program} TRUE ${LAYERS} ${_shared} ${_library})
endforeach()

if(_violations)
  list(JOIN _violations "\n  " _text)
  message(FATAL_ERROR "an include reaches a folder it may not use:\n  ${_text}")
endif()
message(STATUS "layers: every include points down or to a shared folder (${LAYERS})")
