# Run by CPack on its staging folder before it packs: the package links the game's fonts to those of
# fonts-dejavu-core (which it depends on) instead of carrying copies of them.
file(GLOB_RECURSE bl_fonts "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*.ttf")
foreach(font ${bl_fonts})
  if(font MATCHES "/bottleline/fonts/[^/]+$")
    get_filename_component(name ${font} NAME)
    file(REMOVE ${font})
    file(CREATE_LINK /usr/share/fonts/truetype/dejavu/${name} ${font} SYMBOLIC)
  endif()
endforeach()
