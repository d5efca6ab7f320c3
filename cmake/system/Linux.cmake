# Linux: the files behind the system seams, and how the tool is linked.
set(QUILBEX_ENGINE_SYSTEM_SOURCES ${PROJECT_SOURCE_DIR}/src/engine/linux/engine_system.cpp)
set(QUILBEX_FRONT_SYSTEM_SOURCES
  ${PROJECT_SOURCE_DIR}/src/front/linux/heap.cpp
  ${PROJECT_SOURCE_DIR}/src/front/linux/terminal.cpp)

# A short product is mostly process start, and most of that was the dynamic
# loader: mapping the shared libraries and resolving their symbols. So the
# tool is linked whole where the C library ships as an archive, as a
# position-independent executable all the same (static-pie). A whole
# 1,000 x 1,000-digit product on a Zen 5 VM, median of 100 processes
# taking turns: 2.77 ms linked whole, 3.56 ms with the C library shared and
# the C++ and OpenMP runtimes linked in (bc: 3.60 ms); 5.8 ms earlier with
# all of them shared.
#
# The linker warns that the OpenMP runtime's offloading code calls dlopen:
# it runs only for target regions, and the tool has none.
function(quilbex_link_tool target)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU" OR QUILBEX_SANITIZE OR QUILBEX_FUZZ)
    return()
  endif()
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=rcrt1.o
                  OUTPUT_VARIABLE static_pie_start OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(IS_ABSOLUTE "${static_pie_start}" AND EXISTS "${static_pie_start}")
    target_link_options(${target} PRIVATE -static-pie)
  else()
    target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc)
  endif()
endfunction()

# The Debian package: the tool in bin/, its manual page, and the README with
# docs/ beside it in the doc directory (/usr/share/doc/quilbex), so that the
# README's relative links hold there: the pages, the two charts and the
# recorded runs they link.
set(QUILBEX_INSTALL_BINDIR ${CMAKE_INSTALL_BINDIR})
macro(quilbex_package)
  install(FILES ${PROJECT_SOURCE_DIR}/docs/quilbex.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs
          FILES_MATCHING PATTERN "*.md" PATTERN "*.png" PATTERN "kernel_bench.txt" PATTERN "benchmarks.log")
  set(CPACK_DEBIAN_PACKAGE_SECTION math)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
endmacro()
