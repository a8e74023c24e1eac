# Run by ctest: makes the .deb, checks it with lintian, unpacks it with
# dpkg-deb into WORK/root and checks the installed program, its desktop
# entry, AppStream data, icons, man pages and the bus's service file.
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

foreach(tool DPKG_DEB VALIDATE UPDATE_DESKTOP_DATABASE LINTIAN APPSTREAMCLI XDG_MIME GIO)
  if(NOT ${tool} OR NOT EXISTS "${${tool}}")
    fail("${tool} not found: install dpkg, desktop-file-utils, lintian, appstream, xdg-utils and libglib2.0-bin")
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

# Errors and warnings only: lintian's default level.
run("${LINTIAN}" --fail-on error,warning "${debs}")

run("${DPKG_DEB}" --field "${debs}" Depends)
set(depends "${run_output}")
set(needed libqt6core6 qt6-image-formats-plugins qt6-translations-l10n)
if(GUI)
  list(APPEND needed libqt6gui6 libqt6widgets6 libqt6dbus6)
endif()
foreach(package ${needed})
  if(NOT depends MATCHES "(^|[ ,])${package}([ ,(]|$)")
    fail("the package does not depend on ${package}: Depends: ${depends}")
  endif()
endforeach()
# The lengths of sounds and videos are read without FFmpeg's libraries,
# which with what they pull in would add some 150 MB.
if(depends MATCHES "libav(format|codec|util)")
  fail("the package depends on FFmpeg's libraries: ${depends}")
endif()
# libheif brings its encoders with it: it is loaded where installed, and
# only recommended.
if(depends MATCHES "libheif")
  fail("the package depends on libheif, which it only recommends: ${depends}")
endif()
if(depends MATCHES "qt6-qpa-plugins")
  fail("the package depends on qt6-qpa-plugins, which holds no plugin it uses: ${depends}")
endif()
# Without a Japanese font every label is a row of boxes, so no
# --no-install-recommends may leave it out.
if(NOT depends MATCHES "(^|, )fonts-ipaexfont-gothic [|] fonts-japanese-gothic [|] fonts-noto-cjk(,|$)")
  fail("the package does not depend on a Japanese font: Depends: ${depends}")
endif()
# The players' tools pull in some 300 MB: only suggested, and the refusal
# names them.
foreach(field Recommends Suggests)
  run("${DPKG_DEB}" --field "${debs}" ${field})
  string(STRIP "${run_output}" ${field})
endforeach()
foreach(check
    "Recommends|libheif1, libc-l10n, xdg-utils, qt6-xdgdesktopportal-platformtheme, qt6-wayland"
    "Suggests|ffmpeg, fluidsynth, timgm6mb-soundfont")
  string(REPLACE "|" ";" check "${check}")
  list(GET check 0 field)
  list(GET check 1 expected)
  if(NOT ${field} STREQUAL expected)
    fail("${field}: ${${field}}\nexpected: ${expected}")
  endif()
endforeach()

set(root "${WORK}/root")
run("${DPKG_DEB}" -x "${debs}" "${root}")

set(expected
  usr/bin/pemtar-cli
  usr/lib/pemtar/pemtar-thumbnailer
  usr/lib/pemtar/pemtar-facts
  usr/lib/systemd/user/pemtar-watch@.service
  usr/share/bash-completion/completions/pemtar-cli
  usr/share/doc/pemtar/changelog.gz
  usr/share/doc/pemtar/copyright
  usr/share/man/man1/pemtar-cli.1.gz)
if(GUI)
  list(APPEND expected
    usr/bin/pemtar
    usr/share/applications/${APP_ID}.desktop
    usr/share/dbus-1/services/Pemtar.Application.service
    usr/share/icons/hicolor/scalable/apps/pemtar.svg
    usr/share/man/man1/pemtar.1.gz
    usr/share/metainfo/${APP_ID}.metainfo.xml)
  foreach(size 16 32 48 64 128 256)
    list(APPEND expected usr/share/icons/hicolor/${size}x${size}/apps/pemtar.png)
  endforeach()
endif()
file(GLOB_RECURSE installed LIST_DIRECTORIES false RELATIVE "${root}" "${root}/*")
list(SORT installed)
list(SORT expected)
if(NOT installed STREQUAL expected)
  string(REPLACE ";" "\n  " installed "${installed}")
  string(REPLACE ";" "\n  " expected "${expected}")
  fail("the package installs\n  ${installed}\nexpected\n  ${expected}")
endif()

# The user unit runs the program where the package puts it.
file(READ "${root}/usr/lib/systemd/user/pemtar-watch@.service" unit)
if(NOT unit MATCHES "\nExecStart=/usr/bin/pemtar-cli --watch ")
  fail("the user unit does not start /usr/bin/pemtar-cli:\n${unit}")
endif()

run("${root}/usr/bin/pemtar-cli" --version)
if(NOT run_output MATCHES "pemtar-cli ${VERSION}")
  fail("pemtar-cli --version printed: ${run_output}")
endif()

file(READ "${root}/usr/share/doc/pemtar/copyright" copyright)
if(NOT copyright MATCHES "^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n")
  fail("the copyright file is not in the machine-readable format")
endif()

if(NOT GUI)
  return()
endif()

foreach(size 16 32 48 64 128 256)
  file(READ "${root}/usr/share/icons/hicolor/${size}x${size}/apps/pemtar.png" header LIMIT 24 HEX)
  # The PNG signature, then the IHDR chunk's width and height.
  string(SUBSTRING "${header}" 32 16 dimensions)
  string(SUBSTRING "${dimensions}" 0 8 width)
  string(SUBSTRING "${dimensions}" 8 8 height)
  math(EXPR width "0x${width}")
  math(EXPR height "0x${height}")
  if(NOT header MATCHES "^89504e470d0a1a0a" OR NOT width EQUAL size OR NOT height EQUAL size)
    fail("the ${size}x${size} icon is ${width}x${height}")
  endif()
endforeach()

# No --pedantic: that level also asks for a lower-case ID.
run("${APPSTREAMCLI}" validate --no-net "${root}/usr/share/metainfo/${APP_ID}.metainfo.xml")
if(run_output MATCHES "(^|\n)[EW]:")
  fail("appstreamcli validate:\n${run_output}")
endif()
file(READ "${root}/usr/share/metainfo/${APP_ID}.metainfo.xml" metainfo)
foreach(part "<id>${APP_ID}</id>" "<launchable type=\"desktop-id\">${APP_ID}.desktop</launchable>"
             "<release version=\"${VERSION}\"")
  if(NOT metainfo MATCHES "${part}")
    fail("the AppStream data lacks ${part}")
  endif()
endforeach()

set(entry "${root}/usr/share/applications/${APP_ID}.desktop")
run("${VALIDATE}" "${entry}")
if(run_output MATCHES "error:|warning:")
  fail("desktop-file-validate:\n${run_output}")
endif()
file(STRINGS "${entry}" lines)
foreach(line "Name=Quorvane" "Exec=pemtar %F" "Icon=pemtar" "Categories=Utility;" "StartupWMClass=pemtar")
  if(NOT line IN_LIST lines)
    fail("the desktop entry lacks the line ${line}")
  endif()
endforeach()
list(FILTER lines INCLUDE REGEX "^MimeType=")
if(NOT lines STREQUAL "MimeType=inode/directory;")
  fail("the desktop entry claims more than folders: ${lines}")
endif()

# With no default chosen, a folder must still open in the file manager,
# whether the helpers read the desktop's cache of types or the entries.
foreach(manager pcmanfm thunar nemo caja org.gnome.Nautilus org.kde.dolphin)
  set(data "${WORK}/xdg/${manager}")
  file(MAKE_DIRECTORY "${data}/applications" "${WORK}/xdg/empty")
  file(COPY "${entry}" DESTINATION "${data}/applications")
  file(WRITE "${data}/applications/${manager}.desktop"
    "[Desktop Entry]\nType=Application\nName=${manager}\nExec=${manager} %U\nMimeType=inode/directory;\n")
  foreach(cache OFF ON)
    if(cache)
      run("${UPDATE_DESKTOP_DATABASE}" "${data}/applications")
    endif()
    run(env -i "PATH=$ENV{PATH}" "HOME=${WORK}/xdg/empty" "XDG_CONFIG_HOME=${WORK}/xdg/empty"
      "XDG_CONFIG_DIRS=${WORK}/xdg/empty" "XDG_DATA_HOME=${WORK}/xdg/empty" "XDG_DATA_DIRS=${data}"
      "${XDG_MIME}" query default inode/directory)
    string(STRIP "${run_output}" default)
    if(NOT default STREQUAL "${manager}.desktop")
      fail("beside ${manager}.desktop (cache ${cache}), xdg-mime opens folders with: ${default}")
    endif()
  endforeach()
endforeach()

# Double-clicking a picture opens the viewer where there is one, and never
# this program where there is none, whether the helpers ask xdg-mime or GIO
# (as pcmanfm does). GIO passes over an entry whose program is not on PATH.
set(bin "${WORK}/xdg/bin")
file(MAKE_DIRECTORY "${bin}")
file(WRITE "${bin}/pemtar" "#!/bin/sh\n")
file(WRITE "${bin}/viewer" "#!/bin/sh\n")
file(CHMOD "${bin}/pemtar" "${bin}/viewer" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
foreach(viewer OFF ON)
  set(data "${WORK}/xdg/pictures-${viewer}")
  file(MAKE_DIRECTORY "${data}/applications")
  file(COPY "${entry}" DESTINATION "${data}/applications")
  if(viewer)
    file(WRITE "${data}/applications/viewer.desktop"
      "[Desktop Entry]\nType=Application\nName=Viewer\nExec=viewer %f\nMimeType=image/jpeg;image/gif;image/bmp;image/png;\n")
  endif()
  run("${UPDATE_DESKTOP_DATABASE}" "${data}/applications")
  foreach(type image/jpeg image/gif image/bmp image/png audio/mpeg video/mpeg)
    set(clean env -i "PATH=${bin}:$ENV{PATH}" "HOME=${WORK}/xdg/empty" "XDG_CONFIG_HOME=${WORK}/xdg/empty"
      "XDG_CONFIG_DIRS=${WORK}/xdg/empty" "XDG_DATA_HOME=${WORK}/xdg/empty" "XDG_DATA_DIRS=${data}")
    run(${clean} "${XDG_MIME}" query default ${type})
    string(STRIP "${run_output}" by_xdg_mime)
    # gio fails when a type has no default at all.
    execute_process(COMMAND ${clean} "${GIO}" mime ${type} OUTPUT_VARIABLE by_gio ERROR_VARIABLE by_gio)
    string(REGEX MATCH "Default application[^\n]*: ([^\n]*)" by_gio "${by_gio}")
    set(by_gio "${CMAKE_MATCH_1}")
    set(expected "")
    if(viewer AND type MATCHES "^image/")
      set(expected viewer.desktop)
    endif()
    if(NOT by_xdg_mime STREQUAL expected OR NOT by_gio STREQUAL expected)
      fail("with viewer ${viewer}, ${type} opens with '${by_xdg_mime}' (xdg-mime) and '${by_gio}' (GIO), not '${expected}'")
    endif()
  endforeach()
endforeach()

file(STRINGS "${root}/usr/share/dbus-1/services/Pemtar.Application.service" lines)
foreach(line "Name=Pemtar.Application" "Exec=/usr/bin/pemtar -Automation")
  if(NOT line IN_LIST lines)
    fail("the bus's service file lacks the line ${line}")
  endif()
endforeach()

# The man pages as `man` sets them at 80 columns: no line wider, a wide
# character taking two.
set(widest [[
import sys, unicodedata
for line in sys.stdin.read().splitlines():
    if sum(2 if unicodedata.east_asian_width(c) in "WF" else 1 for c in line) > 80:
        print(line)
]])
foreach(page usr/share/man/man1/pemtar-cli.1.gz usr/share/man/man1/pemtar.1.gz)
  if(NOT EXISTS "${root}/${page}")
    continue()
  endif()
  execute_process(
    COMMAND sh -c "MANWIDTH=80 MANPAGER=cat LC_ALL=C.UTF-8 man -l \"$1\" 2>/dev/null | python3 -c \"$2\"" check
      "${root}/${page}" "${widest}"
    RESULT_VARIABLE status OUTPUT_VARIABLE wide)
  if(NOT status EQUAL 0 OR NOT wide STREQUAL "")
    fail("${page} has lines wider than 80 columns at MANWIDTH=80 (status ${status}):\n${wide}")
  endif()
endforeach()

# Without a display: arguments | exit status | what it prints. Neither an
# option it does not know nor the missing display may end in Qt's abort.
set(no_display "cannot open the display [(]DISPLAY/WAYLAND_DISPLAY not set or not reachable[)]")
foreach(row
    "--help|0|^Usage: pemtar"
    "--version|0|^pemtar ${VERSION}\n$"
    "-V|0|^pemtar ${VERSION}\n$"
    "--bogus|2|^pemtar: unknown option '--bogus'\n"
    "-x /tmp|2|^pemtar: unknown option '-x'\n"
    "|1|^pemtar: ${no_display}\n$"
    "-- -x /tmp|1|^pemtar: ${no_display}\n$")
  string(REPLACE "|" ";" row "${row}")
  list(GET row 0 arguments)
  list(GET row 1 expected_status)
  list(GET row 2 expected_text)
  separate_arguments(arguments UNIX_COMMAND "${arguments}")
  execute_process(COMMAND env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "${root}/usr/bin/pemtar" ${arguments}
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL expected_status OR NOT "${out}${err}" MATCHES "${expected_text}")
    fail("pemtar ${arguments} ended with ${status} and printed: ${out}${err}")
  endif()
endforeach()
