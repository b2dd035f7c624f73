/* The browser's FreeType options: Debian's, without the TrueType bytecode interpreter. The game's fonts
 * carry no hinting programs (tools/fonts/subset_fonts.py) and its light hinting would not run them, so the
 * interpreter was only weight in the download. Included in place of ftoption.h (FT_CONFIG_OPTIONS_H). */
#include <freetype/config/ftoption.h>
#undef TT_CONFIG_OPTION_BYTECODE_INTERPRETER
#undef TT_USE_BYTECODE_INTERPRETER
#undef TT_CONFIG_OPTION_SUBPIXEL_HINTING
#undef TT_SUPPORT_SUBPIXEL_HINTING_MINIMAL
#undef TT_SUPPORT_SUBPIXEL_HINTING_INFINALITY
