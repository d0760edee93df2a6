# The workbook library, libxlsxwriter, as the target cnm::xlsxwriter.
#
# Linux: Debian's libxlsxwriter-dev, the shared library (its headers also
# need zlib1g-dev). Windows: the static library that
# tools/build-xlsxwriter-mingw.sh cross-builds from Debian's source package
# into build/deps/xlsxwriter-mingw/install, with the static zlib of Debian's
# libz-mingw-w64-dev: the program stays one file that needs no DLL beyond
# the system's. Either missing stops the configure with what to run.
if(WIN32)
  set(CNM_XLSXWRITER_PREFIX ${CMAKE_SOURCE_DIR}/build/deps/xlsxwriter-mingw/install CACHE PATH
      "The install prefix of the cross-built workbook library (tools/build-xlsxwriter-mingw.sh)")
  set(cnm_xlsxwriter_library ${CNM_XLSXWRITER_PREFIX}/lib/libxlsxwriter.a)
  set(cnm_xlsxwriter_include ${CNM_XLSXWRITER_PREFIX}/include)
  if(NOT EXISTS ${cnm_xlsxwriter_library} OR NOT EXISTS ${cnm_xlsxwriter_include}/xlsxwriter.h)
    message(FATAL_ERROR "The Windows build needs the workbook library cross-built into "
      "${CNM_XLSXWRITER_PREFIX}: run  bash tools/build-xlsxwriter-mingw.sh  first "
      "(as root on a fresh machine: it installs what it needs).")
  endif()
  # The static zlib by its file name: the import library beside it would
  # make the program need zlib1.dll.
  find_library(CNM_ZLIB_STATIC NAMES libz.a)
  if(NOT CNM_ZLIB_STATIC)
    message(FATAL_ERROR "The Windows build needs the static zlib of MinGW-w64 (Debian: libz-mingw-w64-dev).")
  endif()
  add_library(cnm::xlsxwriter STATIC IMPORTED)
  set_target_properties(cnm::xlsxwriter PROPERTIES
    IMPORTED_LOCATION ${cnm_xlsxwriter_library}
    INTERFACE_INCLUDE_DIRECTORIES ${cnm_xlsxwriter_include}
    INTERFACE_LINK_LIBRARIES ${CNM_ZLIB_STATIC})
else()
  find_path(CNM_XLSXWRITER_INCLUDE_DIR xlsxwriter.h)
  find_path(CNM_ZLIB_INCLUDE_DIR zlib.h)
  find_library(CNM_XLSXWRITER_LIBRARY xlsxwriter)
  if(NOT CNM_XLSXWRITER_INCLUDE_DIR OR NOT CNM_ZLIB_INCLUDE_DIR OR NOT CNM_XLSXWRITER_LIBRARY)
    message(FATAL_ERROR "The workbook library libxlsxwriter was not found "
      "(Debian: apt-get install libxlsxwriter-dev zlib1g-dev; tools/test.sh and "
      "tools/run-example.sh install them when run as root).")
  endif()
  add_library(cnm::xlsxwriter UNKNOWN IMPORTED)
  set_target_properties(cnm::xlsxwriter PROPERTIES
    IMPORTED_LOCATION ${CNM_XLSXWRITER_LIBRARY}
    INTERFACE_INCLUDE_DIRECTORIES ${CNM_XLSXWRITER_INCLUDE_DIR})
endif()
