# Where an installation puts things (GNUInstallDirs), and how an installed
# program finds its shared files from its own place, whatever the prefix:
# `cmake --install build --prefix /tmp/x` and the packages' /usr alike.

# Debian keeps a package's documents in /usr/share/doc/<package>: the help
# document goes with the desktop program's package, "veltrax".
# (Empty in a cache where an earlier run left GNUInstallDirs' own default.)
if(NOT CMAKE_INSTALL_DOCDIR)
  set(CMAKE_INSTALL_DOCDIR "share/doc/veltrax" CACHE PATH "Documentation (DATAROOTDIR/doc/veltrax)" FORCE)
endif()
include(GNUInstallDirs)

set(VX_INSTALL_SCENARIODIR "${CMAKE_INSTALL_DATADIR}/veltrax/scenarios")

# vx_path_from_bindir(var dir): dir (relative to the prefix, or absolute) as
# seen from the installed programs' directory, "../share/veltrax/scenarios".
function(vx_path_from_bindir var dir)
  if(NOT IS_ABSOLUTE "${dir}")
    set(dir "${CMAKE_INSTALL_PREFIX}/${dir}")
  endif()
  file(RELATIVE_PATH rel "${CMAKE_INSTALL_FULL_BINDIR}" "${dir}")
  set(${var} "${rel}" PARENT_SCOPE)
endfunction()
