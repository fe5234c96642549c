#!/usr/bin/env python3
"""The settings tool's resource section as its resource script compiles:
the four page templates control by control, the preview bitmaps, the
program's icon and its version record."""
import os
import struct
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.join(HERE, "..", "..")
sys.path.insert(0, os.path.join(ROOT, "platform", "tools"))
sys.path.insert(0, os.path.join(ROOT, "tests", "tools"))
import rc  # noqa: E402
import rc_test  # noqa: E402  (its template reader)

RT_BITMAP, RT_DIALOG, RT_GROUP_ICON, RT_VERSION = 2, 5, 14, 16
BUTTON, EDIT, STATIC, LISTBOX, COMBOBOX = 0x80, 0x81, 0x82, 0x83, 0x85
WS_CHILD, WS_VISIBLE, WS_CAPTION, WS_VSCROLL, WS_BORDER = 0x40000000, 0x10000000, 0xC00000, 0x200000, 0x800000
DS_SETFONT = 0x40

# (id, class, text, x, y, cx, cy) in template order; -1 is a control without an id.
PAGES = {
    106: ("Images", [
        (1012, EDIT, "", 18, 62, 95, 14),
        (1013, BUTTON, "...", 115, 62, 12, 14),
        (1016, BUTTON, "Apply", 85, 81, 44, 14),
        (1017, BUTTON, "Register to Startup", 6, 81, 74, 14),
        (1018, BUTTON, "Change", 95, 35, 28, 12),
        (1047, EDIT, "", 18, 35, 22, 12),
        (1048, EDIT, "", 44, 35, 22, 12),
        (1049, EDIT, "", 70, 35, 22, 12),
        (1053, STATIC, "Red:", 18, 25, 16, 8),
        (1054, STATIC, "Green:", 44, 25, 23, 8),
        (1055, STATIC, "Blue:", 70, 25, 18, 8),
        (1050, BUTTON, "Use system background", 8, 3, 95, 9),
        (1051, BUTTON, "Show background color", 8, 16, 91, 9),
        (1052, BUTTON, "Show background image", 8, 51, 95, 9),
    ]),
    108: ("Buttons", [
        (1030, COMBOBOX, "", 5, 4, 128, 79),
        (-1, BUTTON, "Details", 5, 17, 127, 59),
        (1003, BUTTON, "Standard image", 10, 27, 79, 10),
        (1005, EDIT, "", 10, 40, 103, 14),
        (1004, BUTTON, "...", 115, 40, 12, 14),
        (1032, STATIC, "", 11, 58, 10, 11),
        (1037, BUTTON, "Use Battery and Memory", 27, 57, 99, 10),
        (1016, BUTTON, "Apply", 85, 81, 44, 14),
        (1057, BUTTON, "Tap and Hold Closes", 12, 106, 107, 10),
    ]),
    130: ("Order", [
        (1040, LISTBOX, "", 5, 6, 116, 70),
        (1024, "msctls_updown32", "Spin1", 122, 6, 10, 22),
        (1016, BUTTON, "Apply", 85, 81, 44, 14),
    ]),
    131: ("About", [
        (-1, STATIC, None, 43, 25, 67, 9),
        (-1, STATIC, None, 8, 99, 123, 30),
        (-1, STATIC, "Trelo 2.2", 43, 13, 67, 9),
        (-1, STATIC, 135, 17, 14, 20, 20),
        (-1, STATIC, None, 8, 72, 123, 20),
    ]),
}

# Style bits a control must carry, and must not.
STYLES = {
    (106, 1012): (0x80 | WS_BORDER, 0),                      # ES_AUTOHSCROLL
    (106, 1047): (0x80 | WS_BORDER, 0),
    (106, 1050): (0x9, 0), (106, 1051): (0x9, 0), (106, 1052): (0x9, 0),  # BS_AUTORADIOBUTTON
    (108, 1030): (0x3 | WS_VSCROLL, 0x100),                  # CBS_DROPDOWNLIST, not CBS_SORT
    (108, 1003): (0x3, 0), (108, 1037): (0x3, WS_VISIBLE),   # hidden at first
    (108, 1057): (0x3, 0),
    (108, 1032): (0xE, 0),                                   # SS_BITMAP
    (108, 1005): (0x80 | WS_BORDER, 0),
    (130, 1040): (WS_BORDER | WS_VSCROLL | 0x1 | 0x100, 0x2),  # notify, no integral height, not sorted
    (130, 1024): (0x20, 0x40 | 0x10),                        # UDS_ARROWKEYS; not UDS_HORZ, not UDS_AUTOBUDDY
    (131, 135): (0x3, 0),                                    # SS_ICON
}


def compile_setup():
    compiler = rc.Compiler()
    compiler.compile(os.path.join(ROOT, "setup", "resources", "TreloSetup.rc"))
    return {(kind, name): data for kind, name, data in compiler.entries}


class SetupResources(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.entries = compile_setup()

    def test_every_page_template(self):
        for ident, (caption, controls) in PAGES.items():
            with self.subTest(page=caption):
                header, items = rc_test.parse_dialog(self.entries[(RT_DIALOG, ident)])
                self.assertEqual(header["rect"], (0, 0, 139, 163))
                self.assertEqual(header["style"], WS_CHILD | WS_CAPTION | DS_SETFONT)
                self.assertEqual((header["title"], header["font"][0]), (caption, 9))
                self.assertEqual(len(items), len(controls))
                for item, (cid, cls, text, x, y, cx, cy) in zip(items, controls):
                    self.assertEqual((item["id"], item["cls"], item["rect"]), (cid & 0xFFFF, cls, (x, y, cx, cy)))
                    if text is not None:
                        self.assertEqual(item["text"], text)
                    key = (ident, text if cls == STATIC and isinstance(text, int) else cid)
                    must, must_not = STYLES.get(key, (0, 0))
                    self.assertEqual(item["style"] & must, must, f"{caption} {cid}")
                    self.assertEqual(item["style"] & must_not, 0, f"{caption} {cid}")

    def test_the_about_texts_fit_their_places(self):
        _, items = rc_test.parse_dialog(self.entries[(RT_DIALOG, 131)])
        address, credits3, _, _, credits2 = items
        self.assertRegex(address["text"], r"^[\w.-]+\.[a-z]+(/\S*)?$")
        # about 33 characters a line at 123 dialog units
        self.assertLessEqual(len(credits3["text"]), 3 * 33)
        self.assertLessEqual(len(credits2["text"]), 2 * 33)

    def test_preview_bitmaps(self):
        for ident, (width, height) in {130: (17, 17), 131: (17, 17), 132: (16, 16), 136: (19, 26)}.items():
            with self.subTest(bitmap=ident):
                data = self.entries[(RT_BITMAP, ident)]
                w, h, planes, bits = struct.unpack_from("<iiHH", data, 18)
                self.assertEqual((w, h, bits), (width, height, 4))

    def test_the_programs_icon_in_two_sizes(self):
        for ident in (128, 135):
            with self.subTest(icon=ident):
                data = self.entries[(RT_GROUP_ICON, ident)]
                count = struct.unpack_from("<H", data, 4)[0]
                sizes = sorted(data[6 + 16 * i] for i in range(count))
                colours = {data[6 + 16 * i + 2] for i in range(count)}
                self.assertEqual((sizes, colours), ([16, 32], {16}))

    def test_version_record(self):
        data = self.entries[(RT_VERSION, 1)]
        at = (6 + len("VS_VERSION_INFO".encode("utf-16-le")) + 2 + 3) & ~3
        fixed = struct.unpack_from("<13I", data, at)
        self.assertEqual(fixed[2:6], (0x00010000, 0x00040000, 0x00010000, 0x00040000))  # 1.0.4.0
        text = data.decode("utf-16-le", errors="replace")
        for key, value in (("InternalName", "TreloSetup"), ("FileDescription", "TreloSetup"),
                           ("Comments", "Trelo Setup Application")):
            self.assertIn(key + "\0" * 1, text)
            self.assertIn(value, text[text.index(key):])


if __name__ == "__main__":
    unittest.main()
