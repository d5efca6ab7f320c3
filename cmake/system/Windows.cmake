# Windows (MinGW-w64 GCC): the files behind the system seams, and how every
# program is linked.
set(QUILBEX_ENGINE_SYSTEM_SOURCES ${PROJECT_SOURCE_DIR}/src/engine/windows/engine_system.cpp)
set(QUILBEX_FRONT_SYSTEM_SOURCES
  ${PROJECT_SOURCE_DIR}/src/front/windows/heap.cpp
  ${PROJECT_SOURCE_DIR}/src/front/windows/console.cpp)

# Every program whole: the C and C++ runtimes, winpthreads and the OpenMP
# runtime inside the .exe, which then needs only the system's own DLLs.
add_link_options(-static)

# GCC does not realign the stack for vector spills on 64-bit Windows, whose
# ABI promises 16 bytes only (GCC bug 54412): a 32- or 64-byte aligned move
# to such a slot faults. The assembler writes every aligned vector move as
# its unaligned twin, which is as fast on aligned data.
add_compile_options(-Wa,-muse-unaligned-vector-move)

function(quilbex_link_tool target)
endfunction()

# The release archive, quilbex-VERSION-win64.zip (cpack -G ZIP): quilbex.exe,
# the README and the manual page as plain text, side by side, and docs/
# beside the README (the pages, the two charts and the recorded runs they
# link), so that the README's relative links hold. The manual is not named
# quilbex.txt: on Windows that is the result file's name too.
set(QUILBEX_INSTALL_BINDIR .)
macro(quilbex_package)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME quilbex-${PROJECT_VERSION}-win64)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
  install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION .)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/ DESTINATION docs
          FILES_MATCHING PATTERN "*.md" PATTERN "*.png" PATTERN "kernel_bench.txt" PATTERN "benchmarks.log")
  find_program(QUILBEX_GROFF groff)
  if(QUILBEX_GROFF)
    set(manual_text ${PROJECT_BINARY_DIR}/quilbex-manual.txt)
    add_custom_command(OUTPUT ${manual_text}
      COMMAND sh -c "\"$0\" -man -rHY=0 -Tutf8 -P-cbou \"$1\" > \"$2\""
              ${QUILBEX_GROFF} ${PROJECT_SOURCE_DIR}/docs/quilbex.1 ${manual_text}
      DEPENDS ${PROJECT_SOURCE_DIR}/docs/quilbex.1 VERBATIM)
    add_custom_target(manual_text ALL DEPENDS ${manual_text})
    install(FILES ${manual_text} DESTINATION .)
  else()
    message(STATUS "No groff: the release archive will lack the manual")
  endif()
endmacro()
