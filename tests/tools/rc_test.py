#!/usr/bin/env python3
"""The resource compiler: dialog templates, the version record, string
tables, bitmaps, icons, and scripts it refuses with their line."""
import os
import struct
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "platform", "tools"))
import rc  # noqa: E402
from resource_format import read_sz_or_ordinal  # noqa: E402  (beside this file)


def compile_script(text, files=None):
    with tempfile.TemporaryDirectory() as folder:
        for name, data in (files or {}).items():
            with open(os.path.join(folder, name), "wb") as f:
                f.write(data)
        path = os.path.join(folder, "test.rc")
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
        compiler = rc.Compiler()
        compiler.compile(path)
        return compiler.entries


def parse_dialog(data):
    """Reads a DLGTEMPLATE back: (header, items)."""
    style, ex, count, x, y, cx, cy = struct.unpack_from("<IIHhhhh", data, 0)
    at = 18
    menu, at = read_sz_or_ordinal(data, at)
    cls, at = read_sz_or_ordinal(data, at)
    title, at = read_sz_or_ordinal(data, at)
    font = None
    if style & 0x40:
        size = struct.unpack_from("<H", data, at)[0]
        face, at = read_sz_or_ordinal(data, at + 2)
        font = (size, face)
    items = []
    for _ in range(count):
        at = (at + 3) & ~3
        istyle, iex, ix, iy, icx, icy, ident = struct.unpack_from("<IIhhhhH", data, at)
        at += 18
        icls, at = read_sz_or_ordinal(data, at)
        text, at = read_sz_or_ordinal(data, at)
        extra = struct.unpack_from("<H", data, at)[0]
        at += 2 + extra
        items.append(dict(style=istyle, ex=iex, rect=(ix, iy, icx, icy), id=ident, cls=icls, text=text))
    assert at == len(data), "trailing bytes after the last control"
    return dict(style=style, ex=ex, rect=(x, y, cx, cy), menu=menu, cls=cls, title=title, font=font), items


WS_CHILD, WS_VISIBLE, WS_TABSTOP, WS_GROUP, WS_BORDER = 0x40000000, 0x10000000, 0x10000, 0x20000, 0x800000
WS_VSCROLL, WS_CAPTION, DS_SETFONT = 0x200000, 0xC00000, 0x40
BASE = WS_CHILD | WS_VISIBLE


class DialogTemplates(unittest.TestCase):
    def test_a_page_template_with_every_control_kind(self):
        script = '''
#define IDD_PAGE 130
#define IDC_LIST 1040
IDD_PAGE DIALOG DISCARDABLE 0, 0, 139, 163
STYLE WS_CHILD | WS_CAPTION
CAPTION "Order"
FONT 9, "Tahoma"
BEGIN
    LISTBOX IDC_LIST, 5, 6, 116, 70, LBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_TABSTOP
    CONTROL "Spin1", 1024, "msctls_updown32", UDS_ARROWKEYS, 122, 6, 10, 22
    PUSHBUTTON "Apply", 1016, 85, 81, 44, 14
    EDITTEXT 1005, 10, 40, 103, 14, ES_AUTOHSCROLL
    LTEXT "Red:", 1053, 18, 25, 16, 8
    GROUPBOX "Details", -1, 5, 17, 127, 59
    COMBOBOX 1030, 5, 4, 128, 79, CBS_DROPDOWNLIST | WS_VSCROLL
    ICON 135, -1, 17, 14, 20, 20
    AUTOCHECKBOX "Standard image", 1003, 10, 27, 79, 10
    AUTORADIOBUTTON "Use system background", 1050, 8, 3, 95, 9
    CONTROL "", 1032, "Static", SS_BITMAP, 11, 58, 10, 11
    PUSHBUTTON "...", 1004, 115, 40, 12, 14, NOT WS_TABSTOP
END
'''
        (kind, name, data), = compile_script(script)
        self.assertEqual((kind, name), (5, 130))
        header, items = parse_dialog(data)
        self.assertEqual(header["style"], WS_CHILD | WS_CAPTION | DS_SETFONT)
        self.assertEqual(header["rect"], (0, 0, 139, 163))
        self.assertEqual((header["menu"], header["cls"], header["title"], header["font"]),
                         ("", "", "Order", (9, "Tahoma")))
        expected = [
            (1040, 0x83, "", BASE | 0x1 | WS_BORDER | 0x100 | WS_VSCROLL | WS_TABSTOP, (5, 6, 116, 70)),
            (1024, "msctls_updown32", "Spin1", BASE | 0x20, (122, 6, 10, 22)),
            (1016, 0x80, "Apply", BASE | WS_TABSTOP, (85, 81, 44, 14)),
            (1005, 0x81, "", BASE | WS_BORDER | WS_TABSTOP | 0x80, (10, 40, 103, 14)),
            (1053, 0x82, "Red:", BASE | WS_GROUP, (18, 25, 16, 8)),
            (0xFFFF, 0x80, "Details", BASE | 0x7, (5, 17, 127, 59)),
            (1030, 0x85, "", BASE | 0x3 | WS_VSCROLL | WS_TABSTOP, (5, 4, 128, 79)),
            (0xFFFF, 0x82, 135, BASE | 0x3, (17, 14, 20, 20)),
            (1003, 0x80, "Standard image", BASE | 0x3 | WS_TABSTOP, (10, 27, 79, 10)),
            (1050, 0x80, "Use system background", BASE | 0x9 | WS_TABSTOP, (8, 3, 95, 9)),
            (1032, 0x82, "", BASE | 0xE, (11, 58, 10, 11)),
            (1004, 0x80, "...", BASE, (115, 40, 12, 14)),
        ]
        self.assertEqual(len(items), len(expected))
        for item, (ident, cls, text, style, rect) in zip(items, expected):
            with self.subTest(ident=ident, text=text):
                self.assertEqual((item["id"], item["cls"], item["text"], hex(item["style"]), item["rect"]),
                                 (ident, cls, text, hex(style), rect))

    def test_not_ws_visible_leaves_a_control_hidden(self):
        script = '''
1 DIALOG 0, 0, 139, 163
STYLE WS_CHILD
BEGIN
    AUTOCHECKBOX "Use Battery and Memory", 1037, 27, 57, 99, 10, NOT WS_VISIBLE
    CONTROL "", 1032, "Static", SS_BITMAP | NOT WS_VISIBLE, 11, 58, 10, 11
    ICON 135, -1, 17, 14, 20, 20, NOT WS_VISIBLE
    LTEXT "shown", -1, 8, 72, 123, 20
END
'''
        (_, _, data), = compile_script(script)
        _, items = parse_dialog(data)
        self.assertEqual([bool(i["style"] & WS_VISIBLE) for i in items], [False, False, False, True])
        self.assertTrue(all(i["style"] & WS_CHILD for i in items))

    def test_dialogex_becomes_the_standard_template_with_extended_styles(self):
        script = '''
100 DIALOGEX 0, 0, 160, 90, 0
STYLE DS_MODALFRAME | WS_POPUP
EXSTYLE 0x80000000
CAPTION "Pick"
FONT 8, "Tahoma", 0, 0, 0x1
BEGIN
    DEFPUSHBUTTON "OK", 1, 10, 70, 40, 14, 0, WS_EX_CLIENTEDGE
END
'''
        (_, _, data), = compile_script(script)
        header, items = parse_dialog(data)
        self.assertEqual(header["style"], 0x80 | 0x80000000 | WS_CAPTION | DS_SETFONT)
        self.assertEqual(header["ex"], 0x80000000)
        self.assertEqual(items[0]["ex"], 0x200)
        self.assertEqual(items[0]["style"], BASE | 0x1 | WS_TABSTOP)

    def test_a_dialog_without_style_gets_the_default_popup_style(self):
        (_, _, data), = compile_script('7 DIALOG 1, 2, 3, 4\nBEGIN\nEND\n')
        header, items = parse_dialog(data)
        self.assertEqual(header["style"], 0x80000000 | WS_BORDER | 0x80000)
        self.assertEqual(items, [])


class VersionRecord(unittest.TestCase):
    def test_fixed_versions_and_string_table(self):
        script = '''
1 VERSIONINFO
 FILEVERSION 1,0,4,0
 PRODUCTVERSION 1,0,4,0
 FILEFLAGSMASK 0x3fL
 FILEOS 0x4L
 FILETYPE 0x1L
BEGIN
    BLOCK "StringFileInfo"
    BEGIN
        BLOCK "040904b0"
        BEGIN
            VALUE "Comments", "Trelo Setup Application\\0"
            VALUE "InternalName", "TreloSetup"
        END
    END
    BLOCK "VarFileInfo"
    BEGIN
        VALUE "Translation", 0x409, 1200
    END
END
'''
        (kind, name, data), = compile_script(script)
        self.assertEqual((kind, name), (16, 1))
        length, value_length, vtype = struct.unpack_from("<HHH", data, 0)
        self.assertEqual((length, value_length, vtype), (len(data), 52, 0))
        key, at = read_sz_or_ordinal(data, 6)
        self.assertEqual(key, "VS_VERSION_INFO")
        at = (at + 3) & ~3
        fixed = struct.unpack_from("<13I", data, at)
        self.assertEqual(fixed[0], 0xFEEF04BD)
        self.assertEqual(fixed[2:6], (0x00010000, 0x00040000, 0x00010000, 0x00040000))
        self.assertEqual(fixed[6:10], (0x3F, 0, 4, 1))
        text = data.decode("utf-16-le", errors="replace")
        for piece in ("StringFileInfo", "040904b0", "Comments", "Trelo Setup Application", "InternalName",
                      "TreloSetup", "VarFileInfo", "Translation"):
            self.assertIn(piece, text)
        # the string's value length counts characters with the terminator
        at = data.index("Trelo Setup Application".encode("utf-16-le"))
        key_at = data.index("Comments".encode("utf-16-le"))
        node = key_at - 6
        self.assertEqual(struct.unpack_from("<HHH", data, node)[1:], (len("Trelo Setup Application") + 1, 1))
        self.assertGreater(at, key_at)
        # the translation is two words
        tr = data.index("Translation".encode("utf-16-le")) - 6
        self.assertEqual(struct.unpack_from("<HHH", data, tr)[1:], (4, 0))
        self.assertEqual(data[-4:], struct.pack("<HH", 0x409, 1200))


def read_block(data):
    """The 16 texts of a string table block."""
    texts, at = [], 0
    for _ in range(16):
        count = struct.unpack_from("<H", data, at)[0]
        texts.append(data[at + 2:at + 2 + 2 * count].decode("utf-16-le"))
        at += 2 + 2 * count
    assert at == len(data), "trailing bytes after the 16th text"
    return texts


class StringTables(unittest.TestCase):
    def test_texts_go_into_blocks_of_sixteen_by_id(self):
        script = '''
#define IDS_TITLE 16
STRINGTABLE DISCARDABLE
BEGIN
    1 "One"
    IDS_TITLE, "Sample Sheet"     // a comment after the text
    IDS_TITLE + 15 "Last of the second block"
END
STRINGTABLE
BEGIN
    0x1000 "Far away"
    2 "Quote "" and tab\\t, line\\nbreak, back\\\\slash, \\x263A, http://example.com"
END
'''
        entries = compile_script(script)
        self.assertEqual([(kind, name) for kind, name, _ in entries], [(6, 1), (6, 2), (6, 0x101)])
        first, second, far = (read_block(data) for _, _, data in entries)
        self.assertEqual(first[:3], ["", "One", 'Quote " and tab\t, line\nbreak, back\\slash, \u263a, http://example.com'])
        self.assertEqual(first[3:], [""] * 13)
        self.assertEqual((second[0], second[15]), ("Sample Sheet", "Last of the second block"))
        self.assertEqual(second[1:15], [""] * 14)
        self.assertEqual(far[0], "Far away")
        # a text is counted, not terminated
        self.assertEqual(entries[0][2][:8], struct.pack("<HH", 0, 3) + "One".encode("utf-16-le")[:4])


def bitmap_file(bits=4):
    colours = 1 << bits if bits <= 8 else 0
    row = ((2 * bits + 31) // 32) * 4
    info = struct.pack("<IiiHHIIiiII", 40, 2, 2, 1, bits, 0, row * 2, 0, 0, colours, 0)
    offset = 14 + 40 + 4 * colours
    pixels = b"\0" * row * 2
    return b"BM" + struct.pack("<IHHI", offset + len(pixels), 0, 0, offset) + info + b"\0" * 4 * colours + pixels


def icon_file(sizes):
    images = [b"\x28" + b"\0" * (40 + s * s) for s in sizes]
    out = struct.pack("<HHH", 0, 1, len(sizes))
    offset = 6 + 16 * len(sizes)
    for s, img in zip(sizes, images):
        out += struct.pack("<BBBBHHII", s, s, 16, 0, 1, 4, len(img), offset)
        offset += len(img)
    return out + b"".join(images)


class Images(unittest.TestCase):
    def test_bitmaps_and_multi_size_icons_are_stored_whole(self):
        bmp, ico = bitmap_file(4), icon_file([16, 32])
        entries = compile_script('130 BITMAP "b.bmp"\n128 ICON "i.ico"\n', {"b.bmp": bmp, "i.ico": ico})
        self.assertEqual(entries, [(2, 130, bmp), (14, 128, ico)])


class Refusals(unittest.TestCase):
    CASES = [
        ("unknown control", '1 DIALOG 0,0,10,10\nBEGIN\n  SLIDER 5, 1,1,1,1\nEND\n', 3),
        ("unknown style word", '1 DIALOG 0,0,10,10\nSTYLE WS_CHILD | WS_WOBBLY\nBEGIN\nEND\n', 2),
        ("missing END", '1 DIALOG 0,0,10,10\nBEGIN\n  PUSHBUTTON "a", 1, 1,1,1,1\n', 1),
        ("too few numbers", '1 DIALOG 0,0,10,10\nBEGIN\n  PUSHBUTTON "a", 1, 1,1,1\nEND\n', 3),
        ("dialog size", '1 DIALOG 0,0,10\nBEGIN\nEND\n', 1),
        ("coordinate too large", '1 DIALOG 0,0,10,10\nBEGIN\n  LTEXT "a", 1, 40000,1,1,1\nEND\n', 3),
        ("unquoted caption", '1 DIALOG 0,0,10,10\nCAPTION Hello\nBEGIN\nEND\n', 2),
        ("version statement", '1 VERSIONINFO\n FILEVERSION 1,2,3,4,5\nBEGIN\nEND\n', 2),
        ("version value", '1 VERSIONINFO\nBEGIN\n  VALUE Comments, "x"\nEND\n', 3),
        ("not a bitmap", '2 BITMAP "i.ico"\n', 1),
        ("not an icon", '\n3 ICON "b.bmp"\n', 2),
        ("missing file", '4 BITMAP "none.bmp"\n', 1),
        ("id out of range", '70000 BITMAP "b.bmp"\n', 1),
        ("lone word", 'HELLO\n', 1),
        ("string without text", 'STRINGTABLE\nBEGIN\n  1 "a"\n  2\nEND\n', 4),
        ("string text unquoted", 'STRINGTABLE\nBEGIN\n  1 hello\nEND\n', 3),
        ("string id twice", 'STRINGTABLE\nBEGIN\n  1 "a"\nEND\nSTRINGTABLE\nBEGIN\n  1 "b"\nEND\n', 7),
        ("string id too large", 'STRINGTABLE\nBEGIN\n  65536 "a"\nEND\n', 3),
        ("string unknown escape", 'STRINGTABLE\nBEGIN\n  1 "a\\qb"\nEND\n', 3),
        ("string table option", 'STRINGTABLE\nCAPTION "x"\nBEGIN\nEND\n', 2),
        ("string table without END", 'STRINGTABLE\nBEGIN\n  1 "a"\n', 1),
    ]

    def test_malformed_scripts_are_refused_with_their_line(self):
        files = {"b.bmp": bitmap_file(), "i.ico": icon_file([16])}
        for what, script, line in self.CASES:
            with self.subTest(what):
                with self.assertRaises(rc.RcError) as caught:
                    compile_script(script, files)
                self.assertRegex(str(caught.exception), rf"test\.rc:{line}:")

    def test_an_icon_whose_image_lies_outside_the_file_is_refused(self):
        broken = icon_file([16, 32])[:-10]
        with self.assertRaises(rc.RcError) as caught:
            compile_script('1 ICON "i.ico"\n', {"i.ico": broken})
        self.assertIn("outside the file", str(caught.exception))


if __name__ == "__main__":
    unittest.main()
