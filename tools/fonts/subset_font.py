#!/usr/bin/python3
"""Cuts a face of the system's CJK collection down to the characters the client's own texts use,
under a family name of its own, so the window maps a small font instead of a 20 MB collection.
A second cut holds the rest of GB 2312's hanzi for names and texts from the backend; rarer
characters fall back to the system's fonts.

    subset_font.py chars <out.txt> <source dir>...      the sources' characters
    subset_font.py extra-chars <out.txt> <chars.txt>     GB 2312's other hanzi
    subset_font.py <collection> <face index> <family> <Regular|Bold> <chars.txt> <out.otf>
"""
import pathlib
import sys

from fontTools import subset
from fontTools.ttLib import TTFont

SOURCE_SUFFIXES = {".qml", ".cpp", ".h", ".js"}
# Printable ASCII, the general punctuation and CJK punctuation blocks and the full-width forms:
# numbers, amounts and whatever a customer types next to the fixed texts.
ALWAYS = ([chr(c) for c in range(0x20, 0x7F)] + [chr(c) for c in range(0x2010, 0x2040)]
          + [chr(c) for c in range(0x3000, 0x3020)] + [chr(c) for c in range(0xFF01, 0xFF5F)]
          + list("¥·×÷°±"))
# The 6,763 hanzi of GB 2312: what names, places, plans and notices are written with.
GB2312_HANZI = [bytes((row, col)).decode("gb2312") for row in range(0xB0, 0xF8) for col in range(0xA1, 0xFF)
                if not (row == 0xD7 and col >= 0xFA)]


def characters(roots):
    chars = set(ALWAYS)
    for root in roots:
        for path in sorted(pathlib.Path(root).rglob("*")):
            if path.suffix in SOURCE_SUFFIXES and path.is_file():
                chars.update(c for c in path.read_text(encoding="utf-8", errors="ignore") if ord(c) > 0x7F)
    return "".join(sorted(c for c in chars if c.isprintable()))


def rename(font, family, style):
    name = font["name"]
    name.names = [n for n in name.names if n.nameID not in (1, 2, 3, 4, 6, 16, 17)]
    postscript = family.replace(" ", "") + "-" + style
    for name_id, value in ((1, family), (2, style), (3, postscript), (4, family + " " + style), (6, postscript)):
        name.setName(value, name_id, 3, 1, 0x409)
        name.setName(value, name_id, 1, 0, 0)
    if "CFF " in font:
        cff = font["CFF "].cff
        cff.fontNames = [postscript]
        top = cff.topDictIndex[0]
        for key in ("FullName", "FamilyName"):
            if hasattr(top, key):
                setattr(top, key, family if key == "FamilyName" else family + " " + style)


def main(argv):
    if argv[1] in ("chars", "extra-chars"):
        out, *inputs = argv[2:]
        if argv[1] == "chars":
            text = characters(inputs)
        else:
            own = set(pathlib.Path(inputs[0]).read_text(encoding="utf-8"))
            text = "".join(c for c in GB2312_HANZI if c not in own)
        path = pathlib.Path(out)
        # Unchanged characters leave the file alone, so an edit elsewhere cuts no font again.
        if not path.exists() or path.read_text(encoding="utf-8") != text:
            path.write_text(text, encoding="utf-8")
        return 0
    collection, index, family, style, chars, out = argv[1:]
    options = subset.Options()
    options.font_number = int(index)
    options.name_IDs = ["*"]
    options.name_languages = ["*"]
    options.notdef_outline = True
    font = subset.load_font(collection, options)
    subsetter = subset.Subsetter(options)
    subsetter.populate(text=pathlib.Path(chars).read_text(encoding="utf-8"))
    subsetter.subset(font)
    rename(font, family, style)
    subset.save_font(font, out, options)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
