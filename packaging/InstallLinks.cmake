# Install-time part of the installation: the links the installed program needs.
# Runs inside cmake_install.cmake, so CMAKE_INSTALL_PREFIX is the prefix being
# installed to and file(INSTALL) honours DESTDIR. Set by packaging/CMakeLists.txt:
#   ZUN_PRIVATEDIR      the program's folder (relative to the prefix, or absolute)
#   ZUN_BINDIR          the folder of the command link (the same)
#   ZUN_FBCLIENT        the system's client library under its soname, absolute
#   ZUN_FBCLIENT_LINKS  the file names the program loads it by
#   ZUN_STAGING         a build folder where the links are made before they are installed

function(zun_full_path dir out)
  if(IS_ABSOLUTE "${dir}")
    set(${out} "${dir}" PARENT_SCOPE)
  else()
    set(${out} "${CMAKE_INSTALL_PREFIX}/${dir}" PARENT_SCOPE)
  endif()
endfunction()

# A link in FROM_DIR to TARGET: relative when both lie in one top-level folder,
# absolute otherwise (Debian policy 10.5).
function(zun_link_target from_dir target out)
  string(REGEX MATCH "^/[^/]*" top_from "${from_dir}")
  string(REGEX MATCH "^/[^/]*" top_target "${target}")
  if(top_from STREQUAL top_target)
    file(RELATIVE_PATH rel "${from_dir}" "${target}")
    set(${out} "${rel}" PARENT_SCOPE)
  else()
    set(${out} "${target}" PARENT_SCOPE)
  endif()
endfunction()

# Makes the link in a staging folder and installs it from there, so that
# file(INSTALL) applies DESTDIR and records it in the install manifest.
function(zun_install_link dir name target staging)
  file(MAKE_DIRECTORY "${staging}")
  file(REMOVE "${staging}/${name}")
  file(CREATE_LINK "${target}" "${staging}/${name}" SYMBOLIC)
  file(INSTALL DESTINATION "${dir}" TYPE FILE FILES "${staging}/${name}")
endfunction()

zun_full_path("${ZUN_PRIVATEDIR}" zun_private)
zun_full_path("${ZUN_BINDIR}" zun_bin)

zun_link_target("${zun_private}" "${ZUN_FBCLIENT}" zun_fbclient)
foreach(name ${ZUN_FBCLIENT_LINKS})
  zun_install_link("${zun_private}" "${name}" "${zun_fbclient}" "${ZUN_STAGING}/private")
endforeach()

file(RELATIVE_PATH zun_program "${zun_bin}" "${zun_private}/zelmora")
zun_install_link("${zun_bin}" zelmora "${zun_program}" "${ZUN_STAGING}/bin")
