# Run by CPack on its staging folder before it packs, to lay the Debian package out as Debian's games are:
# - the binary in /usr/games (its data stays where it finds it, ../share/bottleline from there);
# - the game's fonts as links to those of fonts-dejavu-core, which it depends on, not copies (the East
#   Asian languages keep their cut Noto Sans CJK, a small part of fonts-noto-cjk).
file(GLOB_RECURSE bl_binaries "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/bin/bottleline")
foreach(binary ${bl_binaries})
  get_filename_component(bin ${binary} DIRECTORY)
  get_filename_component(prefix ${bin} DIRECTORY)
  file(MAKE_DIRECTORY ${prefix}/games)
  file(RENAME ${binary} ${prefix}/games/bottleline)
  file(GLOB left ${bin}/*)
  if(NOT left)
    file(REMOVE_RECURSE ${bin})
  endif()
endforeach()

file(GLOB_RECURSE bl_fonts "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*.ttf")
foreach(font ${bl_fonts})
  if(font MATCHES "/share/bottleline/fonts/[^/]+$")
    get_filename_component(name ${font} NAME)
    file(REMOVE ${font})
    file(CREATE_LINK ../../fonts/truetype/dejavu/${name} ${font} SYMBOLIC)
  endif()
  # A language's own DejaVu (the base font cut to more characters) is the whole font too.
  if(font MATCHES "/share/bottleline/lang/[^/]+/fonts/DejaVu[^/]+$")
    get_filename_component(name ${font} NAME)
    file(REMOVE ${font})
    file(CREATE_LINK ../../../../fonts/truetype/dejavu/${name} ${font} SYMBOLIC)
  endif()
endforeach()
