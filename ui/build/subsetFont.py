"""Writes a copy of a TrueType font that holds only the given code points.

Usage: subsetFont.py SOURCE OUTPUT CODE...   (codes in hexadecimal)
Fails when the source font lacks any of the codes, so a glyph can never go missing quietly.
The font's time stamp is kept, so the same input always gives the same bytes, and so are the
glyph boxes as the font stores them: Ionicons stores boxes that start at 0 with side
bearings of 0, and renderers place its glyphs by those, so recomputed boxes would move them.
"""
import logging
import sys

from fontTools import subset
from fontTools.ttLib import TTFont


def main(argv):
    # The Ionicons font has a harmless quirk in its post table that fontTools reports.
    logging.getLogger("fontTools").setLevel(logging.ERROR)
    source, output, codes = argv[1], argv[2], [int(code, 16) for code in argv[3:]]
    font = TTFont(source, recalcTimestamp=False, recalcBBoxes=False)
    missing = [code for code in codes if code not in font.getBestCmap()]
    if missing:
        print("subsetFont: the font has no glyph for " + ", ".join(f"U+{c:04X}" for c in missing), file=sys.stderr)
        return 1
    options = subset.Options()
    options.layout_features = []
    # Glyph names stay, so tests can check the shipped font draws each name it is asked for.
    options.glyph_names = True
    subsetter = subset.Subsetter(options)
    subsetter.populate(unicodes=codes)
    subsetter.subset(font)
    font.save(output)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
