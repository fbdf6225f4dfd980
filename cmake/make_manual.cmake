# cmake -DPROGRAM=... -DPAGE=.../NAME.1 [-DCOMPLETION=.../NAME] -P make_manual.cmake
# Asks the program for its manual page (and bash completion) and compresses the page as Debian
# wants it (gzip -9n: no name or time stamp, so the package is the same each build). The
# display variables are removed so that the scanner could never open a window here.
unset(ENV{DISPLAY})
unset(ENV{WAYLAND_DISPLAY})
unset(ENV{QT_QPA_PLATFORM})
find_program(GZIP gzip REQUIRED)

function(run_to_file option file)
  get_filename_component(folder ${file} DIRECTORY)
  file(MAKE_DIRECTORY ${folder})
  execute_process(COMMAND ${PROGRAM} ${option} OUTPUT_FILE ${file}.part RESULT_VARIABLE status
                  ERROR_VARIABLE errors)
  if(NOT status EQUAL 0)
    file(REMOVE ${file}.part)
    message(FATAL_ERROR "${PROGRAM} ${option} failed (${status}): ${errors}")
  endif()
  file(RENAME ${file}.part ${file})
endfunction()

run_to_file(--man-page ${PAGE})
execute_process(COMMAND ${GZIP} -9nkf ${PAGE} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "gzip ${PAGE} failed")
endif()
if(COMPLETION)
  run_to_file(--bash-completion ${COMPLETION})
endif()
