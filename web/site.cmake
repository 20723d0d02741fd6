# Writes the page's index.html into the site once the program is linked:
# the sizes of the files the show needs before it starts (the page counts
# its progress against them: a host that serves them gzipped hides them
# from the browser) and the link preview's addresses.
#   cmake -DSITE=DIR -DTEMPLATE=index.html [-DURL=BASE] -P site.cmake
# URL is the address the site is served from: Open Graph and Twitter cards
# take only absolute addresses for the page and its image; without it they
# are relative.
foreach(var SITE TEMPLATE)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "site.cmake: ${var} is not given")
  endif()
endforeach()

set(start demo.js demo.wasm)
set(bytes "")
foreach(file IN LISTS start)
  if(NOT EXISTS ${SITE}/${file})
    message(FATAL_ERROR "site.cmake: no ${SITE}/${file}")
  endif()
  file(SIZE ${SITE}/${file} size)
  string(APPEND bytes "${comma}\"${file}\": ${size}")
  set(comma ", ")
endforeach()
set(FILES "{\"start\": [\"demo.js\", \"demo.wasm\"], \"bytes\": {${bytes}}}")

set(DESCRIPTION "A real-time audiovisual show: textured scenes in step with tracker music, about 102 seconds, drawn live in the browser.")
set(IMAGE_ALT "Dancing figures in suits before a sunburst, a singer at a microphone, a figure in green, and the caption DANCE LIKE NOBODY IS RENDERING.")
set(BASE "")
set(URL_META "")
if(DEFINED URL AND NOT URL STREQUAL "")
  set(BASE "${URL}")
  if(NOT BASE MATCHES "/$")
    string(APPEND BASE "/")
  endif()
  set(URL_META "<meta property=\"og:url\" content=\"${BASE}\">\n")
endif()
configure_file(${TEMPLATE} ${SITE}/index.html @ONLY)
