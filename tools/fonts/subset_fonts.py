#!/usr/bin/python3
"""Cuts the game's fonts down to the characters its texts can show (run by the build).

    subset_fonts.py --out DIR --sources DIR... [--catalogues DIR] --font FILE...
                    [--cjk-font REGULAR.ttc BOLD.ttc] [--ascii-key-names]

The characters come from a source that grows with the game: every string literal in the C++ sources
under --sources (the screens' texts are written there), every msgstr of the gettext catalogues (*.po)
under --catalogues, and the characters that the game composes at run time (digits, signs and letters of
formatted numbers and labels; a keyboard's key names, which take the Latin-1 letters and signs of a
European keyboard on the desktop, and ASCII alone with --ascii-key-names: the browser's SDL names every key
from the US layout, whatever the player's keyboard). Each font is written to DIR under its own name,
holding just those characters, and DIR/glyphs.txt lists them (one code point a line, U+XXXX). A
character that a font cannot draw stops the build, naming the file and line that asked for it.

A language's catalogue needs only its own characters: they go into DIR/<language>/, a font of its own that
only a player of that language downloads (the base font keeps the characters of the sources). Japanese,
Korean and Simplified Chinese are cut from the Noto Sans CJK collections given with --cjk-font (each
language from its own member of the collection), as NotoSansCJK-Regular.ttf and NotoSansCJK-Bold.ttf: their
cubic (CFF) outlines are turned into quadratic (TrueType) ones, so that the browser's FreeType, which has the
TrueType driver alone, draws them, and the desktop draws the very same files.
"""
import argparse
import pathlib
import re
import sys

from fontTools import subset
from fontTools.pens.cu2quPen import Cu2QuPen
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import TTFont, newTable

# What the game composes itself: every printable ASCII character (numbers, percentages, resolutions,
# scores, key names such as "LEFT SHIFT"), and, where the platform names a European keyboard's keys by
# their own characters (the desktop), the Latin-1 letters and signs. A language that writes with Latin-1
# letters has them in its own fonts either way.
COMPOSED_ASCII = set(range(0x20, 0x7F))
COMPOSED = COMPOSED_ASCII | set(range(0xA0, 0x100))

# What the game composes in some languages only: the spaces that group digits ("3 456", "85 %").
COMPOSED_BY_LANGUAGE = {'fr': {0x00A0, 0x202F}, 'ru': {0x00A0}, 'pl': {0x00A0}}

# The member of the Noto Sans CJK collections that draws each East Asian language as its readers expect.
CJK_MEMBER = {'ja': 0, 'ko': 1, 'zh_CN': 2}
CJK_NAMES = ('NotoSansCJK-Regular.ttf', 'NotoSansCJK-Bold.ttf')

LITERAL = re.compile(r'(?:u8|u|U|L)?"((?:[^"\\\n]|\\.)*)"')
COMMENT = re.compile(r'//[^\n]*|/\*.*?\*/', re.S)
ESCAPE = re.compile(r'\\(x[0-9a-fA-F]+|u[0-9a-fA-F]{4}|U[0-9a-fA-F]{8}|[0-7]{1,3}|.)')
SIMPLE = {'n': '\n', 't': '\t', 'r': '\r', '0': '\0', '\\': '\\', '"': '"', "'": "'", '?': '?', 'a': '\a',
          'b': '\b', 'f': '\f', 'v': '\v'}


def unescape(text):
    def one(m):
        e = m.group(1)
        if e[0] in 'uU':
            return chr(int(e[1:], 16))
        if e[0] == 'x' or e[0].isdigit():
            # A byte of UTF-8 spelled out: kept as a byte, decoded with its neighbours below.
            return chr(0xDC00 + (int(e[1:], 16) if e[0] == 'x' else int(e, 8)) % 256)
        return SIMPLE.get(e, e)
    raw = ESCAPE.sub(one, text)
    # Bytes spelled as escapes join the characters written as themselves.
    data = b''.join(bytes([ord(c) - 0xDC00]) if 0xDC00 <= ord(c) <= 0xDCFF else c.encode('utf-8') for c in raw)
    return data.decode('utf-8', errors='replace')


def blank_comments(source):
    # Comments are blanked (keeping their newlines), so that line numbers still point into the file.
    return COMMENT.sub(lambda m: re.sub(r'[^\n]', ' ', m.group(0)), source)


def source_characters(roots):
    """{code point: 'file:line'} of the first place each character is written in a string literal."""
    found = {}
    for root in roots:
        for path in sorted(pathlib.Path(root).rglob('*')):
            if path.suffix not in ('.cpp', '.h') or not path.is_file():
                continue
            text = blank_comments(path.read_text(encoding='utf-8'))
            for m in LITERAL.finditer(text):
                line = text.count('\n', 0, m.start()) + 1
                for c in unescape(m.group(1)):
                    if ord(c) >= 0x20:
                        found.setdefault(ord(c), f'{path}:{line}')
    return found


def catalogue_characters(root):
    """{language: {code point: 'file:line'}} from the msgstr strings of root/**/*.po."""
    languages = {}
    if not root or not pathlib.Path(root).is_dir():
        return languages
    for path in sorted(pathlib.Path(root).rglob('*.po')):
        found = languages.setdefault(path.stem, {})
        in_msgstr = False
        for number, line in enumerate(path.read_text(encoding='utf-8').splitlines(), 1):
            line = line.strip()
            if line.startswith('msgstr'):
                in_msgstr = True
                line = line[line.index('"'):] if '"' in line else ''
            elif line.startswith('msgid') or line.startswith('msgctxt') or line.startswith('#'):
                in_msgstr = False
                continue
            if in_msgstr and line.startswith('"'):
                for c in unescape(line[1:-1]):
                    if ord(c) >= 0x20:
                        found.setdefault(ord(c), f'{path}:{number}')
    return languages


# How far, in font units (1000 to the em for Noto Sans CJK), a quadratic outline may stray from the cubic
# one it replaces: a thousandth of the em, under a pixel at any size the game draws.
MAX_QUADRATIC_ERROR = 1.0


def to_truetype_outlines(font):
    """Turns a font's CFF outlines into TrueType ones (glyf and loca), in place."""
    order = font.getGlyphOrder()
    glyph_set = font.getGlyphSet()
    glyf = newTable('glyf')
    glyf.glyphOrder = order
    glyf.glyphs = {}
    for name in order:
        pen = TTGlyphPen(glyph_set)
        # CFF draws outer contours counter-clockwise, TrueType clockwise.
        glyph_set[name].draw(Cu2QuPen(pen, MAX_QUADRATIC_ERROR, reverse_direction=True))
        glyf.glyphs[name] = pen.glyph()
    font['loca'] = newTable('loca')
    font['glyf'] = glyf
    del font['CFF ']
    if 'VORG' in font:
        del font['VORG']
    # The fonts are loaded without recomputing bounds, which new outlines need.
    for glyph in glyf.glyphs.values():
        glyph.recalcBounds(glyf)
    glyf.compile(font)
    hmtx = font['hmtx']
    for name, glyph in glyf.glyphs.items():
        if hasattr(glyph, 'xMin'):
            hmtx[name] = (hmtx[name][0], glyph.xMin)
    maxp = newTable('maxp')
    maxp.tableVersion = 0x00010000
    for field in ('maxZones', 'maxTwilightPoints', 'maxStorage', 'maxFunctionDefs', 'maxInstructionDefs',
                  'maxStackElements', 'maxSizeOfInstructions', 'maxComponentElements'):
        setattr(maxp, field, 0)
    maxp.maxZones = 1
    maxp.numGlyphs = len(order)
    font['maxp'] = maxp
    maxp.recalc(font)
    # The glyphs go unnamed (the game looks them up by character).
    post = font['post']
    post.formatType = 3.0
    post.extraNames = []
    post.mapping = {}
    font['head'].glyphDataFormat = 0
    font.sfntVersion = '\0\1\0\0'


def subset_font(font_file, codepoints, out_file, font_number=None):
    options = subset.Options()
    if font_number is not None:
        options.font_number = font_number
    # The game draws glyph by glyph with the legacy 'kern' table's pairs and FreeType's light hinting: it
    # keeps the pairs (a text drawn with the cut font is the same to the pixel as with the whole one) and
    # drops the shaping tables, which it never reads, and the fonts' own hinting programs, which light
    # hinting never runs (FreeType's auto-hinter hints on the desktop; the browser's FreeType, TrueType
    # alone, draws the same glyphs with the programs as without them): half of each font.
    options.hinting = False
    options.layout_features = []
    options.drop_tables += ['GSUB', 'GPOS', 'GDEF', 'MATH', 'FFTM']
    options.name_IDs = ['*']
    options.notdef_outline = True
    options.legacy_kern = True
    options.recalc_timestamp = False
    font = subset.load_font(str(font_file), options)
    subsetter = subset.Subsetter(options)
    subsetter.populate(unicodes=sorted(codepoints))
    subsetter.subset(font)
    if 'CFF ' in font:
        to_truetype_outlines(font)
    out_file.parent.mkdir(parents=True, exist_ok=True)
    partial = out_file.with_name(out_file.name + '.part')
    subset.save_font(font, str(partial), options)
    partial.replace(out_file)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument('--out', required=True)
    parser.add_argument('--sources', nargs='+', required=True)
    parser.add_argument('--catalogues')
    parser.add_argument('--font', nargs='+', required=True)
    parser.add_argument('--cjk-font', nargs=2, metavar=('REGULAR', 'BOLD'))
    parser.add_argument('--ascii-key-names', action='store_true',
                        help='the platform names keys in ASCII alone: no Latin-1 in the base fonts for them')
    args = parser.parse_args()
    out = pathlib.Path(args.out)

    composed = COMPOSED_ASCII if args.ascii_key_names else COMPOSED
    base = {c: 'a character the game composes' for c in composed}
    base.update(source_characters(args.sources))
    languages = catalogue_characters(args.catalogues)
    for language, extra in COMPOSED_BY_LANGUAGE.items():
        if language in languages:
            for c in extra:
                languages[language].setdefault(c, f'a character {language} composes')

    # Which fonts draw which texts: the base fonts the sources and the other languages, the CJK
    # collections their languages.
    def fonts_of(language):
        if language in CJK_MEMBER:
            if not args.cjk_font:
                return []
            return [(pathlib.Path(f), CJK_MEMBER[language], out / language / name)
                    for f, name in zip(args.cjk_font, CJK_NAMES)]
        return [(pathlib.Path(f), None, out / language / pathlib.Path(f).name) for f in args.font]

    failed = False
    def check(font_file, font_number, wanted):
        nonlocal failed
        font = TTFont(str(font_file), fontNumber=font_number if font_number is not None else -1)
        cmap = font.getBestCmap()
        for c, where in sorted(wanted.items()):
            if c not in cmap:
                print(f'{where}: {font_file.name} has no glyph for U+{c:04X} ({chr(c)!r}); '
                      'the game could not draw this text', file=sys.stderr)
                failed = True
    for font_file in map(pathlib.Path, args.font):
        check(font_file, None, base)
    for language, found in sorted(languages.items()):
        if language in CJK_MEMBER and not args.cjk_font:
            print(f'{language}: its texts need --cjk-font (Noto Sans CJK)', file=sys.stderr)
            failed = True
        for font_file, number, _ in fonts_of(language):
            check(font_file, number, {**base, **found})
    if failed:
        return 1

    written = []
    for font_file in map(pathlib.Path, args.font):
        subset_font(font_file, base.keys(), out / font_file.name)
        written.append((out / font_file.name, set(base)))
    for language, found in sorted(languages.items()):
        own = set(found) - set(base)
        if not own and language not in CJK_MEMBER:
            continue
        for font_file, number, target in fonts_of(language):
            subset_font(font_file, set(base) | own, target, number)
            written.append((target, set(base) | own))
    # What was written must draw every character it was cut for.
    for target, wanted in written:
        cmap = TTFont(str(target)).getBestCmap()
        missing = sorted(c for c in wanted if c not in cmap)
        if missing:
            print(f'{target}: the subset lost U+{missing[0]:04X}', file=sys.stderr)
            return 1
    # The catalogues' characters, each language's in its folder, for the tests that check what is shown.
    for language, found in sorted(languages.items()):
        (out / language).mkdir(parents=True, exist_ok=True)
        (out / language / 'glyphs.txt').write_text(
            ''.join(f'U+{c:04X}\n' for c in sorted(set(base) | set(found))), encoding='utf-8')
    (out / 'glyphs.txt').write_text(''.join(f'U+{c:04X}\n' for c in sorted(base)), encoding='utf-8')
    return 0


if __name__ == '__main__':
    sys.exit(main())
