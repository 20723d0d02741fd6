# The embedded run for WebAssembly, written at build time (demo_embed_blobs in
# assets/embedded.cmake): the same labels and layout, each length a number
# read from the file's size, since the assembler takes no label difference.
#   cmake -DASSEMBLY=<file> -DPREFIX=<symbol prefix> -DFILES=<file;...> -P embed_wasm.cmake
set(text "/* Written by assets/embed_wasm.cmake; do not edit. */\n")
string(APPEND text "    .section .rodata.${PREFIX},\"\",@\n")
# Every data symbol carries its size there; the markers hold none.
string(APPEND text "    .globl ${PREFIX}_begin\n    .size ${PREFIX}_begin, 0\n${PREFIX}_begin:\n")
set(n 0)
foreach(file IN LISTS FILES)
  math(EXPR n "${n} + 1")
  set(label ${PREFIX}_blob_${n})
  file(SIZE ${file} size)
  string(APPEND text "    .globl ${label}\n    .size ${label}, ${size}\n${label}:\n    .incbin \"${file}\"\n")
  string(APPEND text "    .globl ${label}_length\n    .size ${label}_length, 4\n${label}_length:\n    .int32 ${size}\n")
endforeach()
string(APPEND text "    .globl ${PREFIX}_end\n    .size ${PREFIX}_end, 0\n${PREFIX}_end:\n")
set(old "")
if(EXISTS ${ASSEMBLY})
  file(READ ${ASSEMBLY} old)
endif()
if(NOT old STREQUAL text)
  file(WRITE ${ASSEMBLY} "${text}")
endif()
