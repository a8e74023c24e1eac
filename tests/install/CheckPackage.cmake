# Run by ctest: makes the .deb, unpacks it with dpkg-deb into WORK/root and
# checks the installed program, its desktop entry, icons and man page.
cmake_policy(VERSION 3.21)

function(fail text)
  message(FATAL_ERROR "${text}")
endfunction()

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    string(REPLACE ";" " " command "${ARGN}")
    fail("${command} failed (${status}):\n${out}${err}")
  endif()
  set(run_output "${out}${err}" PARENT_SCOPE)
endfunction()

foreach(tool DPKG_DEB VALIDATE)
  if(NOT ${tool} OR NOT EXISTS "${${tool}}")
    fail("${tool} not found: install dpkg and desktop-file-utils")
  endif()
endforeach()

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
run("${CPACK}" -G DEB --config "${CPACK_CONFIG}" -B "${WORK}/package")
file(GLOB debs "${WORK}/package/*.deb")
list(LENGTH debs count)
if(NOT count EQUAL 1)
  fail("expected one .deb in ${WORK}/package, found: ${debs}")
endif()

run("${DPKG_DEB}" --field "${debs}" Depends)
set(depends "${run_output}")
set(needed libqt6core6)
if(GUI)
  list(APPEND needed libqt6widgets6 qt6-qpa-plugins)
endif()
foreach(package ${needed})
  if(NOT depends MATCHES "(^|[ ,])${package}([ ,(]|$)")
    fail("the package does not depend on ${package}: Depends: ${depends}")
  endif()
endforeach()

set(root "${WORK}/root")
run("${DPKG_DEB}" -x "${debs}" "${root}")

set(installed usr/bin/pemtar-cli usr/share/man/man1/pemtar-cli.1.gz)
if(GUI)
  list(APPEND installed
    usr/bin/pemtar
    usr/share/applications/pemtar.desktop
    usr/share/icons/hicolor/scalable/apps/pemtar.svg
    usr/share/icons/hicolor/16x16/apps/pemtar.png
    usr/share/icons/hicolor/32x32/apps/pemtar.png
    usr/share/dbus-1/services/Pemtar.Application.service)
endif()
foreach(path ${installed})
  if(NOT EXISTS "${root}/${path}")
    fail("the package does not install ${path}")
  endif()
endforeach()

run("${root}/usr/bin/pemtar-cli" --version)
if(NOT run_output MATCHES "pemtar-cli ${VERSION}")
  fail("pemtar-cli --version printed: ${run_output}")
endif()

if(GUI)
  set(entry "${root}/usr/share/applications/pemtar.desktop")
  run("${VALIDATE}" "${entry}")
  if(run_output MATCHES "error:")
    fail("desktop-file-validate:\n${run_output}")
  endif()
  file(STRINGS "${entry}" lines)
  foreach(line "Name=Quorvane" "Exec=pemtar %F" "Icon=pemtar" "Categories=Utility;")
    if(NOT line IN_LIST lines)
      fail("the desktop entry lacks the line ${line}")
    endif()
  endforeach()
  file(STRINGS "${root}/usr/share/dbus-1/services/Pemtar.Application.service" lines)
  foreach(line "Name=Pemtar.Application" "Exec=/usr/bin/pemtar -Automation")
    if(NOT line IN_LIST lines)
      fail("the bus's service file lacks the line ${line}")
    endif()
  endforeach()
endif()
