/* The freetype modules the browser build links: the game draws TrueType fonts only (DejaVu), anti-aliased,
 * with FreeType's hinting, and looks glyphs up by character, never by name. Every other font format and
 * renderer, and the glyph names (psnames), stay out of the download. Put in the build's
 * include/freetype/config/ by scripts/web-deps, where it comes before the source's own list. */
FT_USE_MODULE( FT_Module_Class, autofit_module_class )
FT_USE_MODULE( FT_Driver_ClassRec, tt_driver_class )
FT_USE_MODULE( FT_Module_Class, sfnt_module_class )
FT_USE_MODULE( FT_Renderer_Class, ft_smooth_renderer_class )
