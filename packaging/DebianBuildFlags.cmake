# Debian's hardening flags, as dpkg-buildflags gives them for a package:
# fortified functions, the stack protector, read-only relocations bound at
# start. Executables are position-independent by the compiler's default.
# DEB_BUILD_MAINT_OPTIONS in the environment still has the last word.
# The sanitizer build goes without: fortified functions hide from the
# sanitizers the accesses they check.
option(PEMTAR_HARDENING "Build with the hardening flags of dpkg-buildflags" ON)
find_program(PEMTAR_DPKG_BUILDFLAGS dpkg-buildflags)
if(PEMTAR_HARDENING AND PEMTAR_DPKG_BUILDFLAGS AND NOT ENABLE_SANITIZERS)
  set(maint_options "hardening=+all $ENV{DEB_BUILD_MAINT_OPTIONS}")
  foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
    execute_process(
      COMMAND ${CMAKE_COMMAND} -E env "DEB_BUILD_MAINT_OPTIONS=${maint_options}" ${PEMTAR_DPKG_BUILDFLAGS} --get ${kind}
      OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE
      RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "dpkg-buildflags --get ${kind} failed")
    endif()
    separate_arguments(flags UNIX_COMMAND "${flags}")
    # Debugging information, optimisation and the build path's mapping stay
    # the build type's choice.
    list(FILTER flags EXCLUDE REGEX "^-(g|O.?|ffile-prefix-map=.*|fdebug-prefix-map=.*)$")
    foreach(flag ${flags})
      if(kind STREQUAL "LDFLAGS")
        add_link_options(${flag})
      elseif(flag MATCHES "^-D_FORTIFY_SOURCE")
        # glibc warns on every file when fortifying without optimisation.
        add_compile_options($<$<NOT:$<CONFIG:Debug>>:${flag}>)
      else()
        add_compile_options(${flag})
      endif()
    endforeach()
  endforeach()
endif()
