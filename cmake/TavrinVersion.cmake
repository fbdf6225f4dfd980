# The product version: the project's one version number, as the About box and every program's
# --version show it (four numbers, the fourth 0 when project() gives three), and as the Debian
# package carries it.
set(TAVRIN_PRODUCT_VERSION_TEXT
    "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}")
if(PROJECT_VERSION_TWEAK)
  string(APPEND TAVRIN_PRODUCT_VERSION_TEXT ".${PROJECT_VERSION_TWEAK}")
else()
  string(APPEND TAVRIN_PRODUCT_VERSION_TEXT ".0")
endif()

# The day this version was released, for the package's changelog and the software centre's entry;
# changed together with the version in project().
set(TAVRIN_RELEASE_DATE 2026-12-13)

# Headers made from the build's settings; the core puts this folder on its include path.
set(TAVRIN_GENERATED_INCLUDE_DIR ${PROJECT_BINARY_DIR}/generated)
configure_file(${PROJECT_SOURCE_DIR}/src/app/product_version.h.in
               ${TAVRIN_GENERATED_INCLUDE_DIR}/app/product_version.h @ONLY)
