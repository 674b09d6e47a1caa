# Refuses an include from the widget-free core into widget code.
#
# Core code is every C++ file under src/ outside a ui/ folder, except the
# programs' main files; widget code lives in ui/ folders. Run at build time
# (src/CMakeLists.txt) so a new include fails the build where it is written:
#   cmake -DSOURCE_DIR=<src> -P CheckLayers.cmake
# FILES=<a;b> checks those files instead of the tree (used by the test of
# this check).
if(NOT DEFINED FILES)
  file(GLOB_RECURSE FILES "${SOURCE_DIR}/*.h" "${SOURCE_DIR}/*.cpp")
  list(FILTER FILES EXCLUDE REGEX "/ui/")
  list(FILTER FILES EXCLUDE REGEX "/app/(main|uploader_main)\\.cpp$")
endif()
set(found "")
foreach(f IN LISTS FILES)
  file(STRINGS "${f}" lines REGEX "^[ \t]*#[ \t]*include")
  foreach(line IN LISTS lines)
    if(line MATCHES "#[ \t]*include[ \t]*[\"<]([^\">]*)[\">]")
      set(path "${CMAKE_MATCH_1}")
      if(path MATCHES "(^|/)ui/")
        string(APPEND found "\n  ${f}: ${path}")
      endif()
    endif()
  endforeach()
endforeach()
if(found)
  message(FATAL_ERROR "Core code (outside ui/ folders) includes widget code from a ui/ folder:${found}\n"
                      "Move the file into a ui/ folder (suite_gui) or the needed part out of ui/.")
endif()
