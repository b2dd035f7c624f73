# The browser build's libraries as imported targets, under the names the desktop build gets from pkg-config and
# find_package. BL_WEB_DEPS_PREFIX is the prefix scripts/web-deps builds and prints.
#
#   PkgConfig::SDL2 PkgConfig::SDL2_MIXER PkgConfig::SDL2_TTF PkgConfig::FREETYPE PkgConfig::SODIUM
#   PkgConfig::STB (stb's implementations, compiled here)   PkgConfig::GLESV2 PkgConfig::EGL (empty: GL is
#   emscripten's)   glm::glm nlohmann_json::nlohmann_json CLI11::CLI11 (Debian's headers)
if(NOT EMSCRIPTEN)
  message(FATAL_ERROR "WebDeps.cmake is for the emscripten build (configure with emcmake cmake)")
endif()
if(NOT BL_WEB_DEPS_PREFIX)
  message(FATAL_ERROR "Set BL_WEB_DEPS_PREFIX to the folder scripts/web-deps prints on its last line")
endif()
if(NOT EXISTS "${BL_WEB_DEPS_PREFIX}/.complete")
  message(FATAL_ERROR "${BL_WEB_DEPS_PREFIX} is not a finished web-deps prefix; run scripts/web-deps")
endif()

set(_bl_web_include "${BL_WEB_DEPS_PREFIX}/include")
set(_bl_web_lib "${BL_WEB_DEPS_PREFIX}/lib")

# bl_web_static(TARGET FILE INCLUDES... [DEPS targets...]): one prebuilt archive of the prefix.
function(bl_web_static target file)
  cmake_parse_arguments(W "" "" "INCLUDES;DEPS;LINK_OPTIONS" ${ARGN})
  if(NOT EXISTS "${_bl_web_lib}/${file}")
    message(FATAL_ERROR "${_bl_web_lib}/${file} is missing; run scripts/web-deps again")
  endif()
  add_library(${target} STATIC IMPORTED GLOBAL)
  set_target_properties(${target} PROPERTIES
    IMPORTED_LOCATION "${_bl_web_lib}/${file}"
    INTERFACE_INCLUDE_DIRECTORIES "${W_INCLUDES}"
    INTERFACE_LINK_LIBRARIES "${W_DEPS}"
    INTERFACE_LINK_OPTIONS "${W_LINK_OPTIONS}")
endfunction()

# SDL2's audio and main loop call these JS helpers, which emscripten only links when asked. Passed through a file
# since CMake would eat the '$'.
set(_bl_web_sdl2_funcs "${CMAKE_CURRENT_LIST_DIR}/sdl2-library-funcs.json")
bl_web_static(PkgConfig::SDL2 libSDL2.a
  INCLUDES "${_bl_web_include}/SDL2" "${_bl_web_include}"
  LINK_OPTIONS "SHELL:-sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=@${_bl_web_sdl2_funcs}")
bl_web_static(PkgConfig::SDL2_MIXER libSDL2_mixer.a INCLUDES "${_bl_web_include}/SDL2" DEPS PkgConfig::SDL2)
bl_web_static(PkgConfig::FREETYPE libfreetype.a INCLUDES "${_bl_web_include}/freetype2")
bl_web_static(PkgConfig::SDL2_TTF libSDL2_ttf.a INCLUDES "${_bl_web_include}/SDL2"
  DEPS PkgConfig::SDL2 PkgConfig::FREETYPE)
bl_web_static(PkgConfig::SODIUM libsodium.a INCLUDES "${_bl_web_include}")

add_library(PkgConfig::GLESV2 INTERFACE IMPORTED GLOBAL)
add_library(PkgConfig::EGL INTERFACE IMPORTED GLOBAL)

# Debian's header-only libraries, each reached through a link of its own so that no host header folder
# (/usr/include) comes before emscripten's.
set(_bl_web_headers "${CMAKE_BINARY_DIR}/web-deps-headers")
file(MAKE_DIRECTORY "${_bl_web_headers}")
foreach(entry "glm;glm;libglm-dev" "nlohmann;nlohmann_json;nlohmann-json3-dev" "CLI;CLI11;libcli11-dev")
  list(GET entry 0 folder)
  list(GET entry 1 name)
  list(GET entry 2 package)
  if(NOT EXISTS "/usr/include/${folder}")
    message(FATAL_ERROR "/usr/include/${folder} is missing; install ${package} (scripts/web-deps does)")
  endif()
  file(CREATE_LINK "/usr/include/${folder}" "${_bl_web_headers}/${folder}" SYMBOLIC)
  add_library(${name}::${name} INTERFACE IMPORTED GLOBAL)
  set_target_properties(${name}::${name} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${_bl_web_headers}")
endforeach()

# What Debian's libstb carries compiled, for the parts of stb the game uses or may use; stb_vorbis stays out,
# since the game compiles a copy of its own (engine/audio/StbVorbis.cpp).
set(_bl_web_stb_parts image image_write image_resize perlin rect_pack truetype)
if(NOT EXISTS "/usr/include/stb/stb_image.h")
  message(FATAL_ERROR "/usr/include/stb is missing; install libstb-dev (scripts/web-deps does)")
endif()
# The browser loads PNG sprites only: stb_image's other decoders (JPEG, GIF, PSD, HDR, ...) stay out of the wasm
# (10 kB of its gzip).
set(_bl_web_stb_source "#define STBI_ONLY_PNG\n")
foreach(part ${_bl_web_stb_parts})
  string(TOUPPER "${part}" upper)
  string(APPEND _bl_web_stb_source "#define STB_${upper}_IMPLEMENTATION\n#include <stb_${part}.h>\n")
endforeach()
file(CONFIGURE OUTPUT "${CMAKE_BINARY_DIR}/web-deps-stb.c" CONTENT "${_bl_web_stb_source}")
add_library(bl_web_stb STATIC "${CMAKE_BINARY_DIR}/web-deps-stb.c")
target_include_directories(bl_web_stb SYSTEM PUBLIC /usr/include/stb)
set_target_properties(bl_web_stb PROPERTIES LINKER_LANGUAGE C)
add_library(PkgConfig::STB ALIAS bl_web_stb)
