# Puts the static site together after the browser build links (cmake -P):
#   -DBUILD=<folder of bottleline.js/.wasm/.data> -DWEB=<this folder> -DPOLICY=<privacy-policy.html>
#   -DICONS=<folder of icon-*.png> -DASSETS=<the asset folder> -DFONTS=<the cut fonts> -DOUT=<site folder>
#   -DPYTHON=<python3>
# index.html learns the download sizes for its loading bar; the service worker learns every file and a
# cache name made from their contents.
foreach(var BUILD WEB POLICY ICONS ASSETS FONTS OUT PYTHON)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "make-site.cmake: -D${var}=... is missing")
  endif()
endforeach()

file(REMOVE_RECURSE "${OUT}")
file(MAKE_DIRECTORY "${OUT}/icons")
foreach(name bottleline.js bottleline.wasm bottleline.data bottleline-assets.js bottleline-assets.data)
  if(NOT EXISTS "${BUILD}/${name}")
    message(FATAL_ERROR "make-site.cmake: ${BUILD}/${name} was not built")
  endif()
  file(COPY "${BUILD}/${name}" DESTINATION "${OUT}")
endforeach()
# A language's own characters come in a font of their own (tools/fonts/subset_fonts.py), in lang/CODE/,
# which only a player of that language fetches.
file(GLOB languages RELATIVE "${FONTS}" "${FONTS}/*")
foreach(language ${languages})
  if(IS_DIRECTORY "${FONTS}/${language}")
    file(COPY "${FONTS}/${language}/" DESTINATION "${OUT}/lang/${language}/fonts")
  endif()
endforeach()
file(COPY "${WEB}/manifest.webmanifest" DESTINATION "${OUT}")
file(COPY "${POLICY}" DESTINATION "${OUT}")
foreach(icon icon-180.png icon-192.png icon-512.png icon-maskable-512.png)
  if(NOT EXISTS "${ICONS}/${icon}")
    message(FATAL_ERROR "make-site.cmake: the icon ${ICONS}/${icon} is missing")
  endif()
  file(COPY "${ICONS}/${icon}" DESTINATION "${OUT}/icons")
  list(APPEND site_icons "${OUT}/icons/${icon}")
endforeach()
# The icons as the game paints them, deflated tighter (a quarter smaller, the same pixels).
execute_process(COMMAND "${PYTHON}" "${WEB}/deflate-png.py" ${site_icons} RESULT_VARIABLE deflated)
if(NOT deflated EQUAL 0)
  message(FATAL_ERROR "make-site.cmake: deflate-png.py failed on the icons")
endif()

file(SIZE "${OUT}/bottleline.wasm" BL_WASM_BYTES)
file(SIZE "${OUT}/bottleline.data" BL_DATA_BYTES)
configure_file("${WEB}/index.html" "${OUT}/index.html" @ONLY)
configure_file("${WEB}/boot.js" "${OUT}/boot.js" @ONLY)
file(COPY "${WEB}/page.css" DESTINATION "${OUT}")

file(GLOB_RECURSE files RELATIVE "${OUT}" "${OUT}/*")
list(SORT files)
set(digest "")
set(BL_SITE_FILES "'./'")
foreach(f ${files})
  file(SHA256 "${OUT}/${f}" h)
  string(APPEND digest "${f}:${h};")
  # The offline copy keeps a language's files once they are fetched, not before.
  if(NOT f MATCHES "^lang/")
    string(APPEND BL_SITE_FILES ", './${f}'")
  endif()
endforeach()
string(SHA256 BL_SITE_HASH "${digest}")
string(SUBSTRING "${BL_SITE_HASH}" 0 16 BL_SITE_HASH)
configure_file("${WEB}/sw.js" "${OUT}/sw.js" @ONLY)
message(STATUS "Site written to ${OUT} (cache bottleline-${BL_SITE_HASH})")
