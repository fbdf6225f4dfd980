# Where `cmake --install` (and so the Debian package) puts everything, and the functions that
# install into those places. Every destination is relative to the installation prefix, so one
# build installs under /usr (the package), /usr/local or any scratch folder, and the programs
# find their program folder relative to themselves (src/platform/program_folder.h).
#
#   tavrin_install_program(TARGET [COMPONENT c])         a program people start: bin/
#   tavrin_install_program_folder(TARGET [COMPONENT c])  a program or shared library of the
#       program folder, which only our programs start or load (morvel, libHarlanNetApi.so):
#       ${TAVRIN_INSTALL_PROGRAMDIR}, found at run time with LocateProgramFolders().programs;
#       in the build tree it is copied beside tavrin and tavrin-cli, where the same call finds it
#   tavrin_install_manual(TARGET [COMPLETION] [COMPONENT c])  the program's manual page (and,
#       with COMPLETION, its bash completion), made at build time by running the program's
#       hidden --man-page / --bash-completion options (docs/program_docs.h)
#
# The component is "tavrin" (the tavrin package) unless given; "devsim" goes to tavrin-devsim.
include(GNUInstallDirs)

set(TAVRIN_INSTALL_BINDIR "${CMAKE_INSTALL_BINDIR}" CACHE STRING
    "Programs people start (tavrin, tavrin-cli), relative to the prefix")
set(TAVRIN_INSTALL_PROGRAMDIR "lib/tavrin" CACHE STRING
    "The program folder's programs and libraries (morvel, libHarlanNetApi.so), relative to the prefix")
set(TAVRIN_INSTALL_FILESDIR "${CMAKE_INSTALL_DATADIR}/tavrin" CACHE STRING
    "The program folder's other files (language/, mac_ranges.ini, Tavrin.ico), relative to the prefix")
foreach(dir TAVRIN_INSTALL_BINDIR TAVRIN_INSTALL_PROGRAMDIR TAVRIN_INSTALL_FILESDIR)
  if(IS_ABSOLUTE "${${dir}}" OR "${${dir}}" MATCHES "(^|/)\\.\\.?(/|$)|/$" OR "${${dir}}" STREQUAL "")
    message(FATAL_ERROR "${dir} must be a plain relative folder such as lib/tavrin, not '${${dir}}'")
  endif()
endforeach()
configure_file(${PROJECT_SOURCE_DIR}/src/platform/install_layout.h.in
               ${TAVRIN_GENERATED_INCLUDE_DIR}/platform/install_layout.h @ONLY)

function(_tavrin_component out)
  cmake_parse_arguments(arg "" "COMPONENT" "" ${ARGN})
  if(arg_COMPONENT)
    set(${out} ${arg_COMPONENT} PARENT_SCOPE)
  else()
    set(${out} tavrin PARENT_SCOPE)
  endif()
endfunction()

function(tavrin_install_program target)
  _tavrin_component(component ${ARGN})
  install(TARGETS ${target} RUNTIME DESTINATION ${TAVRIN_INSTALL_BINDIR} COMPONENT ${component})
endfunction()

# In the build tree the program folder is the folder each program lies in, so the built file is
# also copied beside the programs that start or load it (those defined before this call).
set(TAVRIN_PROGRAM_FOLDER_USERS tavrin tavrin-cli CACHE INTERNAL "Programs that look into the program folder")
function(tavrin_install_program_folder target)
  _tavrin_component(component ${ARGN})
  install(TARGETS ${target}
    RUNTIME DESTINATION ${TAVRIN_INSTALL_PROGRAMDIR} COMPONENT ${component}
    LIBRARY DESTINATION ${TAVRIN_INSTALL_PROGRAMDIR} COMPONENT ${component})
  foreach(user ${TAVRIN_PROGRAM_FOLDER_USERS})
    if(TARGET ${user})
      add_custom_command(TARGET ${target} POST_BUILD
        COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:${target}> $<TARGET_FILE_DIR:${user}>
        VERBATIM)
    endif()
  endforeach()
endfunction()

# The made pages lie in ${TAVRIN_MANUAL_DIR}: NAME.1, NAME.1.gz and completions/NAME.
set(TAVRIN_MANUAL_DIR ${PROJECT_BINARY_DIR}/manuals CACHE INTERNAL "")
function(tavrin_install_manual target)
  cmake_parse_arguments(arg "COMPLETION" "COMPONENT" "" ${ARGN})
  _tavrin_component(component ${ARGN})
  set(page ${TAVRIN_MANUAL_DIR}/${target}.1)
  set(outputs ${page} ${page}.gz)
  set(completion "")
  if(arg_COMPLETION)
    set(completion ${TAVRIN_MANUAL_DIR}/completions/${target})
    list(APPEND outputs ${completion})
  endif()
  add_custom_command(OUTPUT ${outputs}
    COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:${target}> -DPAGE=${page} -DCOMPLETION=${completion}
            -P ${PROJECT_SOURCE_DIR}/cmake/make_manual.cmake
    DEPENDS ${target} ${PROJECT_SOURCE_DIR}/cmake/make_manual.cmake
    COMMENT "Making the manual page of ${target} from its own options"
    VERBATIM)
  add_custom_target(${target}_manual ALL DEPENDS ${outputs})
  install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT ${component})
  if(arg_COMPLETION)
    install(FILES ${completion} DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
            COMPONENT ${component})
  endif()
endfunction()
