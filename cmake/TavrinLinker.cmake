# Links with mold where it is installed and the compiler takes it: linking the programs and
# test executables is a large part of a build on two cores, and mold does it in a fraction of
# the time. Without mold the toolchain's own linker is used, as before.
option(TAVRIN_USE_MOLD "Link with mold when it is installed" ON)
if(NOT TAVRIN_USE_MOLD)
  return()
endif()
find_program(TAVRIN_MOLD mold)
if(NOT TAVRIN_MOLD)
  return()
endif()
include(CheckLinkerFlag)
check_linker_flag(CXX "-fuse-ld=mold" TAVRIN_LINKER_TAKES_MOLD)
if(TAVRIN_LINKER_TAKES_MOLD)
  add_link_options(-fuse-ld=mold)
endif()
