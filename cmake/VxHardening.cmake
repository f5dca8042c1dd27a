# Debian's hardening flags (VX_HARDENING, on for the packages): what
# dpkg-buildflags gives with every hardening feature asked for — stack
# protector, _FORTIFY_SOURCE, format checks, relro and immediate binding —
# and position-independent executables. Only the hardening part is taken:
# the build type keeps choosing -O and -g, and no -ffile-prefix-map naming
# the source directory goes in (ccache shares objects across checkouts).
if(NOT VX_HARDENING)
  return()
endif()
find_program(VX_DPKG_BUILDFLAGS dpkg-buildflags)
if(NOT VX_DPKG_BUILDFLAGS)
  message(FATAL_ERROR "VX_HARDENING needs dpkg-buildflags (Debian package dpkg-dev)")
endif()
set(vx_hardening_compile "")
set(vx_hardening_link "")
foreach(var CPPFLAGS CXXFLAGS LDFLAGS)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env "DEB_BUILD_MAINT_OPTIONS=hardening=+all" ${VX_DPKG_BUILDFLAGS} --get ${var}
    OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  separate_arguments(flags UNIX_COMMAND "${flags}")
  foreach(flag IN LISTS flags)
    if(flag MATCHES "^-(g|O)" OR flag MATCHES "^-f(file|debug|macro)-prefix-map=")
      continue()
    endif()
    if(var STREQUAL "LDFLAGS")
      list(APPEND vx_hardening_link ${flag})
    else()
      list(APPEND vx_hardening_compile ${flag})
    endif()
  endforeach()
endforeach()
list(REMOVE_DUPLICATES vx_hardening_compile)
add_compile_options(${vx_hardening_compile})
add_link_options(${vx_hardening_link})
include(CheckPIESupported)
check_pie_supported()
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
message(STATUS "Hardening: ${vx_hardening_compile} ${vx_hardening_link} -fPIE -pie")
