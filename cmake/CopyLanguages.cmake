# Lays out the languages' own files in the asset folder (cmake -P):
#   -DFONTS=<the cut fonts> -DCATALOGUES=<the compiled catalogues> -DLANGUAGES=<codes> -DOUT=<assets/lang>
# giving OUT/CODE/bottleline.mo and, where a language has fonts of its own, OUT/CODE/fonts/. What else the
# source's assets/lang/CODE/ holds (the translated privacy policy) is already there.
foreach(var FONTS CATALOGUES LANGUAGES OUT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "CopyLanguages.cmake: -D${var}=... is missing")
  endif()
endforeach()
foreach(language ${LANGUAGES})
  file(REMOVE_RECURSE "${OUT}/${language}/fonts")
  file(MAKE_DIRECTORY "${OUT}/${language}")
  file(COPY "${CATALOGUES}/${language}/bottleline.mo" DESTINATION "${OUT}/${language}")
  file(GLOB fonts "${FONTS}/${language}/*.ttf")
  if(fonts)
    file(COPY ${fonts} DESTINATION "${OUT}/${language}/fonts")
  endif()
  if(EXISTS "${FONTS}/${language}/glyphs.txt")
    file(COPY "${FONTS}/${language}/glyphs.txt" DESTINATION "${OUT}/${language}")
  endif()
endforeach()
