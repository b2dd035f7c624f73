/* The browser's FreeType options: Debian's, without the TrueType bytecode interpreter. The game's fonts
 * carry no hinting programs (tools/fonts/subset_fonts.py) and its light hinting would not run them, so the
 * interpreter was only weight in the download. Included in place of ftoption.h (FT_CONFIG_OPTIONS_H). */
#include <freetype/config/ftoption.h>
#undef TT_CONFIG_OPTION_BYTECODE_INTERPRETER
#undef TT_USE_BYTECODE_INTERPRETER
#undef TT_CONFIG_OPTION_SUBPIXEL_HINTING
#undef TT_SUPPORT_SUBPIXEL_HINTING_MINIMAL
#undef TT_SUPPORT_SUBPIXEL_HINTING_INFINALITY
/* Nor what only other fonts than the game's own need: compressed and WOFF fonts (FreeType's own copy of
 * zlib), Mac resource forks, fonts streamed incrementally, glyph names (the game looks glyphs up by
 * character, through the fonts' Unicode cmaps), SVG, colour and bitmap glyphs, variable fonts and BDF
 * properties. The game's fonts are plain TrueType outlines (DejaVu, and Noto Sans CJK turned into
 * TrueType by the build), drawn the same without them. */
#undef FT_CONFIG_OPTION_USE_ZLIB
#undef FT_CONFIG_OPTION_MAC_FONTS
#undef FT_CONFIG_OPTION_GUESSING_EMBEDDED_RFORK
#undef FT_CONFIG_OPTION_INCREMENTAL
#undef FT_CONFIG_OPTION_POSTSCRIPT_NAMES
#undef FT_CONFIG_OPTION_ADOBE_GLYPH_LIST
#undef FT_CONFIG_OPTION_SVG
#undef TT_CONFIG_OPTION_EMBEDDED_BITMAPS
#undef TT_CONFIG_OPTION_COLOR_LAYERS
#undef TT_CONFIG_OPTION_POSTSCRIPT_NAMES
#undef TT_CONFIG_OPTION_GX_VAR_SUPPORT
#undef TT_CONFIG_OPTION_BDF
