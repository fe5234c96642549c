#!/usr/bin/env python3
"""Resource compiler for programs of the simulated device.

Reads the part of the Windows resource-script language that our programs
use and writes a C++ source holding the resource section of the program:

    #include "resource.h"          (only for its #define lines)
    #define NAME 123
    ID BITMAP "file.bmp"           (a Windows bitmap file, stored whole)
    ID ICON "file.ico"             (an icon file of one or more sizes, stored whole)
    ID DIALOG x, y, cx, cy         (a dialog template, see below)
    ID DIALOGEX x, y, cx, cy
    ID VERSIONINFO                 (the version record, see below)
    NAME TYPE { 1 }                (user-defined data: a list of 16-bit words)
    NAME RCDATA { 1 }              (the same, of the predefined type RT_RCDATA)
    NAME TYPE BEGIN 1, 2 END
    STRINGTABLE                    (texts by number, see below)

A dialog has the statements STYLE, EXSTYLE, CAPTION, FONT, CLASS and MENU,
then BEGIN ... END with one control a line: CONTROL, PUSHBUTTON,
DEFPUSHBUTTON, EDITTEXT, LTEXT, CTEXT, RTEXT, GROUPBOX, COMBOBOX, LISTBOX,
ICON, CHECKBOX, AUTOCHECKBOX, RADIOBUTTON and AUTORADIOBUTTON. Style words
are the platform's own names (read from its headers), numbers and #defined
names, joined by "|" and negated by "NOT". Both DIALOG and DIALOGEX become
the standard DLGTEMPLATE, the only form Windows CE reads: the extended
styles go into its extended-style fields, help ids and font weights are
dropped.

A VERSIONINFO has FILEVERSION and PRODUCTVERSION (four numbers each) and
FILEFLAGSMASK, FILEFLAGS, FILEOS, FILETYPE and FILESUBTYPE, then blocks
"StringFileInfo" (one string table per language, with VALUE "Name", "Text")
and "VarFileInfo" (VALUE "Translation", numbers...), written as the
VS_VERSIONINFO record.

A STRINGTABLE holds one text a line, "ID "text"" or "ID, "text"", with the
escapes \\n, \\t, \\r, \\a, \\\\ and \\xHHHH and "" for a double quote. The texts
of all string tables go into blocks of 16 (RT_STRING resource n + 1 holds
the ids 16n to 16n + 15), each text a count of characters and the
characters without a terminator, as LoadStringW reads them.

ID, NAME and TYPE are numbers, #defined names or plain words.
Anything else is an error, reported with its file and line.
"""
import os
import re
import struct
import sys

RT_BITMAP = 2
RT_DIALOG = 5
RT_STRING = 6
RT_RCDATA = 10
RT_GROUP_ICON = 14
RT_VERSION = 16
STANDARD_TYPES = {"BITMAP": RT_BITMAP, "ICON": RT_GROUP_ICON}

HEADER_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "include", "ppc")
STYLE_HEADERS = ("user.h", "dialog.h", "commctrl.h")

# Window styles every control of a template gets.
WS_CHILD = 0x40000000
WS_VISIBLE = 0x10000000

# The predefined control classes, as ordinals in a template.
CLASS_ORDINALS = {"BUTTON": 0x80, "EDIT": 0x81, "STATIC": 0x82, "LISTBOX": 0x83, "SCROLLBAR": 0x84,
                  "COMBOBOX": 0x85}

# Control statements: (class, default style words, has text, has size).
CONTROL_KINDS = {
    "PUSHBUTTON": ("BUTTON", "BS_PUSHBUTTON | WS_TABSTOP", True),
    "DEFPUSHBUTTON": ("BUTTON", "BS_DEFPUSHBUTTON | WS_TABSTOP", True),
    "CHECKBOX": ("BUTTON", "BS_CHECKBOX | WS_TABSTOP", True),
    "AUTOCHECKBOX": ("BUTTON", "BS_AUTOCHECKBOX | WS_TABSTOP", True),
    "RADIOBUTTON": ("BUTTON", "BS_RADIOBUTTON | WS_TABSTOP", True),
    "AUTORADIOBUTTON": ("BUTTON", "BS_AUTORADIOBUTTON | WS_TABSTOP", True),
    "GROUPBOX": ("BUTTON", "BS_GROUPBOX", True),
    "LTEXT": ("STATIC", "SS_LEFT | WS_GROUP", True),
    "CTEXT": ("STATIC", "SS_CENTER | WS_GROUP", True),
    "RTEXT": ("STATIC", "SS_RIGHT | WS_GROUP", True),
    "EDITTEXT": ("EDIT", "ES_LEFT | WS_BORDER | WS_TABSTOP", False),
    "COMBOBOX": ("COMBOBOX", "CBS_SIMPLE | WS_TABSTOP", False),
    "LISTBOX": ("LISTBOX", "LBS_NOTIFY | WS_BORDER", False),
}


class RcError(Exception):
    pass


def tokenize(text):
    return re.findall(r'"(?:[^"]|"")*"|[{},|()]|[^\s{},|()]+', text)


def unquote(word):
    return word[1:-1].replace('""', '"')


def strip_comment(line):
    """The line without a // comment; "//" inside a text in double quotes stays."""
    quoted = False
    for k, c in enumerate(line):
        if c == '"':
            quoted = not quoted
        elif c == "/" and not quoted and line.startswith("//", k):
            return line[:k]
    return line


def utf16z(text):
    return text.encode("utf-16-le") + b"\0\0"


def align4(data):
    while len(data) % 4:
        data += b"\0"
    return data


class Compiler:
    def __init__(self):
        self.defines = {}
        self.entries = []  # (type, name, bytes)
        self.strings = {}  # string id -> text, from every STRINGTABLE
        self.styles = {}
        for header in STYLE_HEADERS:
            self.read_header(os.path.join(HEADER_DIR, header), self.styles)

    # --- names and numbers ---------------------------------------------------------

    def value(self, word):
        if word in self.defines:
            return self.value(self.defines[word])
        try:
            return int(word.rstrip("LlUu") if re.match(r"^-?(0x[0-9a-fA-F]+|\d+)[LlUu]*$", word) else word, 0)
        except ValueError:
            return word

    @staticmethod
    def read_header(path, into):
        with open(path, encoding="utf-8") as f:
            for line in f:
                m = re.match(r"\s*#\s*define\s+(\w+)\s+(.+?)\s*(//.*)?$", line)
                if m:
                    into[m.group(1)] = m.group(2).strip()

    def number(self, tokens, where, depth=0):
        """Evaluates a style or number expression: terms joined by | and +, NOT, parentheses."""
        if depth > 20:
            raise RcError(f"{where}: a name defines itself")
        tokens = list(tokens)
        pos = 0

        def term():
            nonlocal pos
            if pos >= len(tokens):
                raise RcError(f"{where}: a number is missing")
            word = tokens[pos]
            pos += 1
            if word == "NOT":
                return ~term()[0] & 0xFFFFFFFF, True
            if word == "(":
                v = expr()
                if pos >= len(tokens) or tokens[pos] != ")":
                    raise RcError(f"{where}: ')' is missing")
                pos += 1
                return v, False
            if word == "-":
                return -term()[0] & 0xFFFFFFFF, False
            text = self.defines.get(word, self.styles.get(word))
            if text is not None:
                return self.number(tokenize(text), where, depth + 1), False
            m = re.match(r"^(-?)(0x[0-9a-fA-F]+|\d+)[LlUu]*$", word)
            if not m:
                raise RcError(f"{where}: '{word}' is not a number or a known name")
            v = int(m.group(2), 0)
            return (-v if m.group(1) else v) & 0xFFFFFFFF, False

        def expr():
            nonlocal pos
            v, _ = term()
            while pos < len(tokens) and tokens[pos] in ("|", "+", "-"):
                op = tokens[pos]
                pos += 1
                t, negated = term()
                if op == "|":
                    # "A | NOT B" takes B away, as the resource compiler does.
                    v = (v & t) if negated else (v | t)
                elif op == "+":
                    v = (v + t) & 0xFFFFFFFF
                else:
                    v = (v - t) & 0xFFFFFFFF
            return v

        v = expr()
        if pos != len(tokens):
            raise RcError(f"{where}: cannot read '{' '.join(tokens[pos:])}'")
        return v

    @staticmethod
    def split_args(tokens):
        """Splits a statement's arguments at the commas."""
        args, cur = [], []
        for t in tokens:
            if t == ",":
                args.append(cur)
                cur = []
            else:
                cur.append(t)
        args.append(cur)
        return [] if args == [[]] else args

    # --- the script ------------------------------------------------------------------

    def compile(self, path):
        base = os.path.dirname(path)
        with open(path, encoding="utf-8") as f:
            self.lines = f.read().split("\n")
        self.path = path
        self.i = 0
        while self.i < len(self.lines):
            where = self.where()
            line = self.next_line()
            if not line:
                continue
            m = re.match(r'#\s*include\s+"([^"]+)"', line)
            if m:
                try:
                    self.read_header(os.path.join(base, m.group(1)), self.defines)
                except OSError as e:
                    raise RcError(f"{where}: {e}")
                self.defines = {k: v.strip("()") if re.match(r"^\(?-?\w+\)?$", v) else v
                                for k, v in self.defines.items()}
                continue
            m = re.match(r"#\s*define\s+(\w+)\s+(\S+)", line)
            if m:
                self.defines[m.group(1)] = m.group(2).strip("()")
                continue
            if line.startswith("#"):
                continue
            words = tokenize(line)
            if words[0].upper() == "STRINGTABLE":
                self.stringtable(words[1:], where)
                continue
            if len(words) < 2:
                raise RcError(f"{where}: cannot read '{line}'")
            name, kind = self.value(words[0]), words[1].upper()
            if isinstance(name, int) and not 0 < name <= 0xFFFF:
                raise RcError(f"{where}: resource id {name} is out of range")
            if kind in ("DIALOG", "DIALOGEX"):
                self.entries.append((RT_DIALOG, name, self.dialog(words[2:], kind == "DIALOGEX", where)))
                continue
            if kind == "VERSIONINFO":
                self.entries.append((RT_VERSION, name, self.versioninfo(words[2:], where)))
                continue
            if len(words) < 3:
                raise RcError(f"{where}: cannot read '{line}'")
            if kind in STANDARD_TYPES and words[2].startswith('"'):
                file = os.path.join(base, unquote(words[2]))
                try:
                    with open(file, "rb") as data:
                        blob = data.read()
                except OSError as e:
                    raise RcError(f"{where}: {e}")
                (check_bitmap if kind == "BITMAP" else check_icon)(blob, f"{where}: {unquote(words[2])}")
                self.entries.append((STANDARD_TYPES[kind], name, blob))
                continue
            rtype = RT_RCDATA if kind == "RCDATA" else self.value(kind)
            self.entries.append((rtype, name, self.user_data(words[2:], where)))
        self.entries += string_blocks(self.strings)

    def where(self):
        return f"{self.path}:{self.i + 1}"

    def next_line(self):
        line = strip_comment(self.lines[self.i]).strip()
        self.i += 1
        return line

    def user_data(self, body, where):
        # a data block, possibly spread over several lines
        while not ({"}", "END"} & set(body)) and self.i < len(self.lines):
            body += tokenize(strip_comment(self.lines[self.i]))
            self.i += 1
        if not body or body[0] not in ("{", "BEGIN"):
            raise RcError(f"{where}: expected a data block")
        data = bytearray()
        for word in body[1:]:
            if word in ("}", "END"):
                break
            if word == ",":
                continue
            number = self.value(word.rstrip("L"))
            if not isinstance(number, int):
                raise RcError(f"{where}: '{word}' is not a number")
            data += (number & 0xFFFF).to_bytes(2, "little")
        return bytes(data)

    def block_lines(self, where):
        """The statements between BEGIN (or {) and the matching END (or }), with their places."""
        out = []
        while self.i < len(self.lines):
            w = self.where()
            line = self.next_line()
            if not line:
                continue
            if line in ("BEGIN", "{"):
                break
            out.append((w, line))  # statements before the block (dialog options)
        else:
            raise RcError(f"{where}: BEGIN is missing")
        body, depth = [], 1
        while self.i < len(self.lines):
            w = self.where()
            line = self.next_line()
            if not line:
                continue
            if line in ("BEGIN", "{"):
                depth += 1
                continue
            if line in ("END", "}"):
                depth -= 1
                if depth == 0:
                    return out, body
                continue
            body.append((w, line, depth))
        raise RcError(f"{where}: END is missing")

    # --- dialogs -----------------------------------------------------------------------

    def dialog(self, rest, extended, where):
        args = self.split_args([w for w in rest if w.upper() not in ("DISCARDABLE", "MOVEABLE", "PURE",
                                                                      "PRELOAD", "LOADONCALL", "IMPURE")])
        if len(args) not in (4, 5) if extended else len(args) != 4:
            raise RcError(f"{where}: a dialog needs x, y, width and height")
        x, y, cx, cy = (self.short(a, where) for a in args[:4])
        options, body = self.block_lines(where)
        style = None
        ex_style = 0
        caption = None
        font = None
        cls = None
        menu = None
        for w, line in options:
            words = tokenize(line)
            key, tail = words[0].upper(), words[1:]
            if key == "STYLE":
                style = self.number(tail, w)
            elif key == "EXSTYLE":
                ex_style = self.number(tail, w)
            elif key == "CAPTION":
                caption = self.text(tail, w)
            elif key == "FONT":
                fargs = self.split_args(tail)
                if len(fargs) < 2 or len(fargs[1]) != 1 or not fargs[1][0].startswith('"'):
                    raise RcError(f"{w}: FONT needs a size and a face name")
                font = (self.number(fargs[0], w) & 0xFFFF, unquote(fargs[1][0]))
            elif key == "CLASS":
                cls = self.name_or_text(tail, w)
            elif key == "MENU":
                menu = self.name_or_text(tail, w)
            else:
                raise RcError(f"{w}: unknown dialog statement '{words[0]}'")
        if style is None:
            style = self.styles_value("WS_POPUP | WS_BORDER | WS_SYSMENU", where)
        if caption is not None:
            style |= self.styles_value("WS_CAPTION", where)
        if font is not None:
            style |= self.styles_value("DS_SETFONT", where)
        items = []
        for w, line, depth in body:
            if depth != 1:
                raise RcError(f"{w}: a block inside a dialog")
            items.append(self.control(line, w))
        data = bytearray(struct.pack("<IIHhhhh", style, ex_style, len(items), x, y, cx, cy))
        data += self.sz_or_ordinal(menu)
        data += self.sz_or_ordinal(cls)
        data += utf16z(caption or "")
        if style & self.styles_value("DS_SETFONT", where):
            if font is None:
                raise RcError(f"{where}: DS_SETFONT without a FONT statement")
            data += struct.pack("<H", font[0]) + utf16z(font[1])
        for item in items:
            data = align4(data)
            data += item
        return bytes(data)

    def styles_value(self, text, where):
        return self.number(tokenize(text), where)

    def short(self, tokens, where):
        v = self.number(tokens, where)
        v = v - (1 << 32) if v & 0x80000000 else v
        if not -32768 <= v <= 32767:
            raise RcError(f"{where}: {v} does not fit a dialog coordinate")
        return v

    def text(self, tokens, where):
        if len(tokens) != 1 or not tokens[0].startswith('"'):
            raise RcError(f"{where}: expected a text in double quotes")
        return unquote(tokens[0])

    def name_or_text(self, tokens, where):
        if len(tokens) == 1 and tokens[0].startswith('"'):
            return unquote(tokens[0])
        v = self.number(tokens, where)
        if not 0 < v <= 0xFFFF:
            raise RcError(f"{where}: {v} is not a resource id")
        return v

    @staticmethod
    def sz_or_ordinal(v):
        if v is None:
            return b"\0\0"
        if isinstance(v, int):
            return struct.pack("<HH", 0xFFFF, v)
        return utf16z(v)

    def control(self, line, where):
        words = tokenize(line)
        kind = words[0].upper()
        args = self.split_args(words[1:])
        if kind == "CONTROL":
            # CONTROL text, id, class, style, x, y, cx, cy [, exstyle]
            if len(args) not in (8, 9):
                raise RcError(f"{where}: CONTROL needs text, id, class, style, x, y, width and height")
            text = self.control_text(args[0], where)
            cls_tokens = args[2]
            if len(cls_tokens) != 1:
                raise RcError(f"{where}: cannot read the control's class")
            cls = unquote(cls_tokens[0]) if cls_tokens[0].startswith('"') else cls_tokens[0]
            cls = CLASS_ORDINALS.get(cls.upper(), cls)
            style = self.combine(WS_VISIBLE, args[3], where)
            geometry = args[4:8]
            ex_style = self.number(args[8], where) if len(args) == 9 else 0
            ident = args[1]
        elif kind == "ICON":
            # ICON icon, id, x, y [, cx, cy [, style [, exstyle]]]
            if not 4 <= len(args) <= 8 or len(args) == 5:
                raise RcError(f"{where}: ICON needs an icon, id, x and y")
            text = self.name_or_text(args[0], where)
            cls = CLASS_ORDINALS["STATIC"]
            geometry = args[2:4] + (args[4:6] if len(args) >= 6 else [["0"], ["0"]])
            style = self.styles_value("SS_ICON | WS_VISIBLE", where)
            if len(args) >= 7:
                style = self.combine(style, args[6], where)
            ex_style = self.number(args[7], where) if len(args) == 8 else 0
            ident = args[1]
        elif kind in CONTROL_KINDS:
            cls_name, defaults, has_text = CONTROL_KINDS[kind]
            if has_text:
                if not args:
                    raise RcError(f"{where}: {kind} needs a text")
                text, args = self.control_text(args[0], where), args[1:]
            else:
                text = ""
            if len(args) not in (5, 6, 7):
                raise RcError(f"{where}: {kind} needs an id, x, y, width and height")
            ident = args[0]
            geometry = args[1:5]
            style = self.styles_value(defaults, where) | WS_VISIBLE
            if len(args) >= 6:
                style = self.combine(style, args[5], where)
            ex_style = self.number(args[6], where) if len(args) == 7 else 0
            cls = CLASS_ORDINALS[cls_name]
        else:
            raise RcError(f"{where}: unknown control '{words[0]}'")
        ident = self.number(ident, where) & 0xFFFF
        x, y, cx, cy = (self.short(g, where) for g in geometry)
        # Controls are visible unless their style says "NOT WS_VISIBLE".
        style |= WS_CHILD
        data = bytearray(struct.pack("<IIhhhhH", style & 0xFFFFFFFF, ex_style, x, y, cx, cy, ident))
        data += self.sz_or_ordinal(cls)
        data += self.sz_or_ordinal(text) if isinstance(text, int) else utf16z(text)
        data += b"\0\0"  # no creation data
        return bytes(data)

    def combine(self, defaults, tokens, where):
        # A control's own style words are added to its kind's defaults; "NOT X" takes X away.
        return self.number(["("] + [str(defaults)] + [")", "|"] + tokens, where)

    def control_text(self, tokens, where):
        if len(tokens) == 1 and tokens[0].startswith('"'):
            return unquote(tokens[0])
        return self.name_or_text(tokens, where)

    # --- string tables -----------------------------------------------------------------

    def stringtable(self, rest, where):
        if [w for w in rest if w.upper() not in MEMORY_FLAGS]:
            raise RcError(f"{where}: cannot read '{' '.join(rest)}'")
        options, body = self.block_lines(where)
        if options:
            raise RcError(f"{options[0][0]}: unknown string table statement '{options[0][1]}'")
        for w, line, depth in body:
            if depth != 1:
                raise RcError(f"{w}: a block inside a string table")
            words = tokenize(line)
            if len(words) < 2 or not words[-1].startswith('"'):
                raise RcError(f"{w}: a string needs an id and a text in double quotes")
            ident = words[:-1]
            if ident[-1] == ",":
                ident = ident[:-1]
            number = self.number(ident, w)
            if number > 0xFFFF:
                raise RcError(f"{w}: string id {number} is out of range")
            if number in self.strings:
                raise RcError(f"{w}: string id {number} is defined twice")
            text = string_text(words[-1], w)
            if len(text.encode("utf-16-le", "surrogatepass")) // 2 > 0xFFFF:
                raise RcError(f"{w}: the text is too long")
            self.strings[number] = text

    # --- the version record ------------------------------------------------------------

    def versioninfo(self, rest, where):
        if rest:
            raise RcError(f"{where}: cannot read '{' '.join(rest)}'")
        options, body = self.block_lines(where)
        fixed = {"FILEVERSION": [0, 0, 0, 0], "PRODUCTVERSION": [0, 0, 0, 0]}
        numbers = {"FILEFLAGSMASK": 0, "FILEFLAGS": 0, "FILEOS": 0, "FILETYPE": 0, "FILESUBTYPE": 0}
        for w, line in options:
            words = tokenize(line)
            key = words[0].upper()
            if key in fixed:
                parts = self.split_args(words[1:])
                if not 1 <= len(parts) <= 4:
                    raise RcError(f"{w}: {key} needs up to four numbers")
                fixed[key] = [self.number(p, w) & 0xFFFF for p in parts] + [0] * (4 - len(parts))
            elif key in numbers:
                numbers[key] = self.number(words[1:], w)
            else:
                raise RcError(f"{w}: unknown version statement '{words[0]}'")
        fv, pv = fixed["FILEVERSION"], fixed["PRODUCTVERSION"]
        ffi = struct.pack("<13I", 0xFEEF04BD, 0x00010000, fv[0] << 16 | fv[1], fv[2] << 16 | fv[3],
                          pv[0] << 16 | pv[1], pv[2] << 16 | pv[3], numbers["FILEFLAGSMASK"],
                          numbers["FILEFLAGS"], numbers["FILEOS"], numbers["FILETYPE"], numbers["FILESUBTYPE"],
                          0, 0)
        children = self.version_blocks(body, 1, where)
        return version_node("VS_VERSION_INFO", ffi, 0, children)

    def version_blocks(self, body, depth, where):
        """BLOCK and VALUE statements at one depth, with the blocks nested under them."""
        nodes = []
        k = 0
        while k < len(body):
            w, line, d = body[k]
            if d != depth:
                raise RcError(f"{w}: BEGIN is missing")
            words = tokenize(line)
            key = words[0].upper()
            if key == "BLOCK":
                if len(words) != 2 or not words[1].startswith('"'):
                    raise RcError(f"{w}: BLOCK needs a name in double quotes")
                inner = []
                k += 1
                while k < len(body) and body[k][2] > depth:
                    inner.append(body[k])
                    k += 1
                # the block's BEGIN raised the depth, so its lines are one deeper
                nodes.append(version_node(unquote(words[1]), b"", 1, self.version_blocks(inner, depth + 1, w)))
                continue
            if key == "VALUE":
                args = self.split_args(words[1:])
                if len(args) < 2 or len(args[0]) != 1 or not args[0][0].startswith('"'):
                    raise RcError(f"{w}: VALUE needs a name in double quotes and a value")
                name = unquote(args[0][0])
                if len(args) == 2 and len(args[1]) == 1 and args[1][0].startswith('"'):
                    text = unquote(args[1][0]).replace("\\0", "")
                    nodes.append(version_node(name, utf16z(text), 1, [], value_units=len(text) + 1))
                else:
                    raw = b"".join(struct.pack("<H", self.number(a, w) & 0xFFFF) for a in args[1:])
                    nodes.append(version_node(name, raw, 0, []))
                k += 1
                continue
            raise RcError(f"{w}: unknown version statement '{words[0]}'")
        return nodes


MEMORY_FLAGS = ("DISCARDABLE", "MOVEABLE", "PURE", "PRELOAD", "LOADONCALL", "IMPURE", "FIXED")
ESCAPES = {"n": "\n", "t": "\t", "r": "\r", "a": "\a", "\\": "\\"}


def string_text(word, where):
    """A string table's text: "" is a double quote, a backslash starts an escape."""
    body = unquote(word)
    out = []
    k = 0
    while k < len(body):
        c = body[k]
        k += 1
        if c != "\\":
            out.append(c)
            continue
        e = body[k:k + 1]
        k += 1
        if e in ESCAPES:
            out.append(ESCAPES[e])
        elif e in ("x", "X"):
            digits = re.match(r"[0-9a-fA-F]{1,4}", body[k:])
            if not digits:
                raise RcError(f"{where}: \\x needs hexadecimal digits")
            out.append(chr(int(digits.group(0), 16)))
            k += len(digits.group(0))
        else:
            raise RcError(f"{where}: unknown escape '\\{e}'")
    return "".join(out)


def string_blocks(strings):
    """RT_STRING resources: block n + 1 holds the ids 16n to 16n + 15, each a
    count of UTF-16 units and the units, an absent id a count of 0."""
    blocks = []
    for block in sorted({ident >> 4 for ident in strings}):
        data = bytearray()
        for ident in range(block << 4, (block << 4) + 16):
            units = strings.get(ident, "").encode("utf-16-le", "surrogatepass")
            data += struct.pack("<H", len(units) // 2) + units
        blocks.append((RT_STRING, block + 1, bytes(data)))
    return blocks


def version_node(key, value, kind, children, value_units=None):
    """One node of a version record: length, value length, type, key, value, children."""
    head = bytearray(b"\0\0\0\0" + struct.pack("<H", kind) + utf16z(key))
    head = align4(head)
    head += value
    for child in children:
        head = align4(head)
        head += child
    value_length = value_units if value_units is not None else len(value)
    struct.pack_into("<HH", head, 0, len(head), value_length)
    return bytes(head)


def check_bitmap(blob, where):
    # A Windows bitmap file: "BM", its size, and an information header.
    if len(blob) < 26 or blob[:2] != b"BM":
        raise RcError(f"{where} is not a bitmap file")
    offset, header = struct.unpack_from("<II", blob, 10)
    if header not in (12, 40, 52, 56, 108, 124) or offset > len(blob):
        raise RcError(f"{where} is not a bitmap file")


def check_icon(blob, where):
    # An icon file: a directory of one or more images, each inside the file.
    if len(blob) < 6:
        raise RcError(f"{where} is not an icon file")
    reserved, kind, count = struct.unpack_from("<HHH", blob, 0)
    if reserved != 0 or kind != 1 or count == 0 or len(blob) < 6 + 16 * count:
        raise RcError(f"{where} is not an icon file")
    for n in range(count):
        size, offset = struct.unpack_from("<II", blob, 6 + 16 * n + 8)
        if offset + size > len(blob) or size == 0:
            raise RcError(f"{where}: image {n + 1} lies outside the file")


class Emitter:
    @staticmethod
    def emit(entries):
        out = ['#include "sim/resource_table.h"', ""]
        for n, (_, _, data) in enumerate(entries):
            body = ",".join(str(b) for b in data) or "0"
            # Aligned as the device's resources are, so a text read in place is aligned too.
            out.append(f"alignas(4) static const unsigned char resource{n}[] = {{{body}}};")
        out.append("")
        out.append('extern "C" const SimResourceEntry SimResources[] = {')
        for n, (rtype, name, data) in enumerate(entries):
            out.append(f"    {{{Emitter.text(rtype)}, {Emitter.number(rtype)}, {Emitter.text(name)}, "
                       f"{Emitter.number(name)}, resource{n}, {len(data)}u}},")
        out.append("    {nullptr, 0, nullptr, 0, nullptr, 0},")
        out.append("};")
        return "\n".join(out) + "\n"

    @staticmethod
    def text(v):
        return f'u"{v}"' if isinstance(v, str) else "nullptr"

    @staticmethod
    def number(v):
        return f"{v}u" if isinstance(v, int) else "0u"


def main():
    if len(sys.argv) != 3:
        print("usage: rc.py input.rc output.cpp", file=sys.stderr)
        return 2
    compiler = Compiler()
    try:
        compiler.compile(sys.argv[1])
    except RcError as e:
        print(f"rc: {e}", file=sys.stderr)
        return 1
    tmp = sys.argv[2] + ".tmp"
    with open(tmp, "w", encoding="utf-8") as f:
        f.write(Emitter.emit(compiler.entries))
    os.replace(tmp, sys.argv[2])
    return 0


if __name__ == "__main__":
    sys.exit(main())
