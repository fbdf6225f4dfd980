# The program icon, drawn once as resources/icons/tavrin.svg and rendered at build time:
# PNGs for the hicolor theme and the window's built-in icon, and Tavrin.ico for the program
# folder. tavrin_render_icons(QRC_VAR) makes them in the calling folder's build, the target
# tavrin_icons, and a Qt resource file tavrin_icons.qrc of the PNGs (named in QRC_VAR) for a
# target there to embed; the paths are below.
find_program(TAVRIN_RSVG_CONVERT rsvg-convert REQUIRED)
find_program(TAVRIN_ICOTOOL icotool REQUIRED)

set(TAVRIN_ICON_SVG ${PROJECT_SOURCE_DIR}/resources/icons/tavrin.svg)
set(TAVRIN_ICON_DIR ${PROJECT_BINARY_DIR}/icons)
set(TAVRIN_ICON_SIZES 16 32 48 256)
set(TAVRIN_ICON_ICO ${TAVRIN_ICON_DIR}/Tavrin.ico)

function(tavrin_render_icons qrc_var)
  set(pngs "")
  set(qrc_files "")
  foreach(size ${TAVRIN_ICON_SIZES})
    set(png ${TAVRIN_ICON_DIR}/tavrin-${size}.png)
    add_custom_command(OUTPUT ${png}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${TAVRIN_ICON_DIR}
      COMMAND ${TAVRIN_RSVG_CONVERT} --width=${size} --height=${size} --output=${png} ${TAVRIN_ICON_SVG}
      DEPENDS ${TAVRIN_ICON_SVG}
      VERBATIM)
    list(APPEND pngs ${png})
    string(APPEND qrc_files "    <file alias=\"tavrin-${size}.png\">${png}</file>\n")
  endforeach()
  set(qrc ${CMAKE_CURRENT_BINARY_DIR}/tavrin_icons.qrc)
  file(WRITE ${qrc}.part "<RCC>\n  <qresource prefix=\"/icons\">\n${qrc_files}  </qresource>\n</RCC>\n")
  configure_file(${qrc}.part ${qrc} COPYONLY)
  set(${qrc_var} ${qrc} PARENT_SCOPE)
  # The small sizes as bitmaps, which every reader of icon files knows; the large one as PNG, since
  # a 256-pixel bitmap would take a quarter megabyte.
  set(small ${pngs})
  list(FILTER small EXCLUDE REGEX "-256\\.png$")
  add_custom_command(OUTPUT ${TAVRIN_ICON_ICO}
    COMMAND ${TAVRIN_ICOTOOL} --create --output=${TAVRIN_ICON_ICO} ${small} --raw=${TAVRIN_ICON_DIR}/tavrin-256.png
    DEPENDS ${pngs}
    VERBATIM)
  add_custom_target(tavrin_icons ALL DEPENDS ${pngs} ${TAVRIN_ICON_ICO})
endfunction()
