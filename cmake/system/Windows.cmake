# Windows (MinGW-w64 GCC): the files behind the system seams, and how every
# program is linked.
set(QUILBEX_ENGINE_SYSTEM_SOURCES ${PROJECT_SOURCE_DIR}/src/engine/windows/logical_cpu.cpp)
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
