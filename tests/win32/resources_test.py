#!/usr/bin/env python3
"""Every program's resources as the Windows toolchain's windres compiles them
from the same .rc scripts, against what our resource compiler (rc.py) writes
for the device. Byte for byte where the two formats are the same: dialog
templates, string tables, the version record, user data (the high-density
marker). Where the formats differ by design, the content is compared:

- a bitmap: rc.py keeps the .bmp file whole (the device's LoadBitmap skips
  its 14-byte file header); a Windows RT_BITMAP resource is the file without
  that header;
- an icon: rc.py keeps the .ico file whole as the group; Windows splits it
  into one RT_ICON resource per image and an RT_GROUP_ICON directory whose
  entries end in the image's resource number instead of its file offset.

Two differences of windres's dialog templates are known and named, each
harmless on Windows and on the device:

- a CONTROL's class given by name is written in capitals as a name
  ("STATIC", "MSCTLS_UPDOWN32"); rc.py writes a predefined class as its
  ordinal and any other as written. Class names are matched without regard
  to case, and the ordinal names the same class;
- an ICON statement's width and height are written as 0: an SS_ICON static
  sizes itself to its icon.

Any other difference fails the test, named by program, resource and field.
Skipped (77) where the toolchain's windres is missing.
"""
import glob
import os
import shutil
import struct
import subprocess
import sys
import tempfile

ROOT = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "platform", "tools"))
sys.path.insert(0, os.path.join(ROOT, "tests", "tools"))
import rc  # noqa: E402
from resource_format import read_sz_or_ordinal  # noqa: E402

RT_ICON = 3
RT_BITMAP = 2
RT_GROUP_ICON = 14
RT_DIALOG = 5
TYPE_NAMES = {2: "BITMAP", 3: "ICON", 5: "DIALOG", 6: "STRING", 10: "RCDATA", 14: "GROUP_ICON", 16: "VERSION"}


def find_windres():
    for name in ("x86_64-w64-mingw32-windres", "i686-w64-mingw32-windres"):
        if shutil.which(name):
            return name
    return None


def scripts():
    found = [os.path.join(ROOT, "bar", "resources", "Trelo.rc"),
             os.path.join(ROOT, "setup", "resources", "TreloSetup.rc")]
    found += sorted(glob.glob(os.path.join(ROOT, "apps", "*", "*.rc")))
    found += sorted(glob.glob(os.path.join(ROOT, "tests", "afx", "sample", "*.rc")))
    return [path for path in found if os.path.exists(path)]


def read_res(path):
    """The resources of a .res file: {(type, name): bytes}."""
    with open(path, "rb") as f:
        data = f.read()
    out = {}
    at = 0
    while at + 8 <= len(data):
        size, header = struct.unpack_from("<II", data, at)
        rtype, after = read_sz_or_ordinal(data, at + 8)
        name, _ = read_sz_or_ordinal(data, after)
        body = data[at + header:at + header + size]
        if size or rtype != 0:
            out[(rtype, name)] = body
        at += header + size
        at = (at + 3) & ~3
    return out


def windres(tool, script, folder):
    out = os.path.join(folder, os.path.basename(script) + ".res")
    subprocess.run([tool, "--preprocessor-arg=-include", "--preprocessor-arg=winresrc.h", "-DUNICODE",
                    "-D_UNICODE", "-I" + os.path.join(ROOT, "platform", "include"),
                    "-I" + os.path.join(ROOT, "platform", "win32"), "-I" + os.path.dirname(script),
                    script, "-O", "res", "-o", out], check=True)
    return read_res(out)


def device(script):
    compiler = rc.Compiler()
    compiler.compile(script)
    return {(rtype, name.upper() if isinstance(name, str) else name): data
            for rtype, name, data in compiler.entries}


def first_difference(a, b):
    for i in range(min(len(a), len(b))):
        if a[i] != b[i]:
            return f"offset {i}: {a[i]:#04x} (device) against {b[i]:#04x} (Windows)"
    return f"lengths {len(a)} (device) against {len(b)} (Windows)"


def compare_icon(label, ico, windows, faults):
    """An .ico file against the Windows group directory and its images."""
    group = windows.get((RT_GROUP_ICON, label[1]))
    if group is None:
        faults.append(f"{label}: no icon group from windres")
        return
    if ico[:6] != group[:6]:
        faults.append(f"{label}: icon directory header differs")
        return
    count = struct.unpack_from("<H", ico, 4)[0]
    for n in range(count):
        entry = ico[6 + 16 * n:6 + 16 * n + 16]
        grp = group[6 + 14 * n:6 + 14 * n + 14]
        # The first 12 bytes (size, colours, planes, depth, length) are the same.
        if entry[:12] != grp[:12]:
            faults.append(f"{label}: image {n + 1}'s directory entry differs")
            continue
        size, offset = struct.unpack_from("<II", entry, 8)
        image_id = struct.unpack_from("<H", grp, 12)[0]
        image = windows.get((RT_ICON, image_id))
        if image != ico[offset:offset + size]:
            faults.append(f"{label}: image {n + 1} (RT_ICON {image_id}) differs")


def parse_dialog(data):
    """A DLGTEMPLATE: its header fields and one dict per control."""
    style, exstyle, count, x, y, cx, cy = struct.unpack_from("<IIHhhhh", data, 0)
    menu, at = read_sz_or_ordinal(data, 18)
    cls, at = read_sz_or_ordinal(data, at)
    title, at = read_sz_or_ordinal(data, at)
    header = {"style": style, "exstyle": exstyle, "count": count, "rect": (x, y, cx, cy), "menu": menu,
              "class": cls, "title": title}
    if style & 0x40:  # DS_SETFONT
        header["point size"] = struct.unpack_from("<H", data, at)[0]
        header["font"], at = read_sz_or_ordinal(data, at + 2)
    controls = []
    for _ in range(count):
        at = (at + 3) & ~3
        style, exstyle, x, y, cx, cy, cid = struct.unpack_from("<IIhhhhH", data, at)
        cls, at = read_sz_or_ordinal(data, at + 18)
        text, at = read_sz_or_ordinal(data, at)
        extra = struct.unpack_from("<H", data, at)[0]
        controls.append({"style": style, "exstyle": exstyle, "rect": (x, y, cx, cy), "id": cid, "class": cls,
                         "text": text, "creation data": data[at + 2:at + 2 + extra]})
        at += 2 + extra
    return header, controls


PREDEFINED = {name.upper(): ordinal for name, ordinal in rc.CLASS_ORDINALS.items()}
SS_TYPEMASK, SS_ICON, STATIC = 0x1F, 0x03, 0x82


def known_dialog_differences(ours, theirs, known):
    """Takes the two known differences out of windres's control, naming each."""
    theirs = dict(theirs)
    cls = theirs["class"]
    if isinstance(cls, str) and cls != ours["class"]:
        as_device = PREDEFINED.get(cls.upper(), cls)
        if as_device == ours["class"] or (isinstance(ours["class"], str) and cls.upper() == ours["class"].upper()):
            known.add(f"class written by name in capitals ({cls!r} for {ours['class']!r})")
            theirs["class"] = ours["class"]
    if (theirs["class"] == STATIC and (theirs["style"] & SS_TYPEMASK) == SS_ICON and
            theirs["rect"][2:] == (0, 0) and theirs["rect"] != ours["rect"]):
        known.add("ICON statement's size written as 0, 0")
        theirs["rect"] = ours["rect"]
    return theirs


def compare_dialog(label, ours, theirs, faults, notes):
    a_header, a_controls = parse_dialog(ours)
    b_header, b_controls = parse_dialog(theirs)
    for field in a_header:
        if a_header[field] != b_header.get(field):
            faults.append(f"{label}: {field} {a_header[field]!r} (device) against {b_header.get(field)!r} (Windows)")
    for n, (a, b) in enumerate(zip(a_controls, b_controls)):
        known = set()
        b = known_dialog_differences(a, b, known)
        notes.extend(f"{label} control {n + 1} (id {a['id']}): known: {k}" for k in sorted(known))
        for field in a:
            if a[field] != b[field]:
                value = (lambda v: hex(v) if isinstance(v, int) and field.endswith("style") else repr(v))
                faults.append(f"{label} control {n + 1} (id {a['id']}): {field} {value(a[field])} (device) "
                              f"against {value(b[field])} (Windows)")


def compare(script, tool, folder):
    faults = []
    notes = []
    windows = windres(tool, script, folder)
    ours = device(script)
    program = os.path.relpath(script, ROOT)
    for (rtype, name), data in ours.items():
        label = (TYPE_NAMES.get(rtype, rtype), name)
        if rtype == RT_GROUP_ICON:
            compare_icon((label[0], name), data, windows, faults)
            continue
        theirs = windows.get((rtype, name))
        if theirs is None:
            faults.append(f"{label}: missing from windres's output")
            continue
        if rtype == RT_BITMAP:
            data = data[14:]  # the file header, which a Windows resource does not keep
        if data != theirs and rtype == RT_DIALOG:
            compare_dialog(label, data, theirs, faults, notes)
        elif data != theirs:
            faults.append(f"{label}: {first_difference(data, theirs)}")
    # Whatever windres writes beyond that must be the icons' images.
    for (rtype, name) in windows:
        if rtype != RT_ICON and (rtype, name) not in ours:
            faults.append(f"{(TYPE_NAMES.get(rtype, rtype), name)}: only in windres's output")
    return program, len(ours), faults, notes


def main():
    tool = find_windres()
    if not tool:
        print("windres of the mingw toolchain not found: skipped")
        return 77
    failed = False
    with tempfile.TemporaryDirectory() as folder:
        for script in scripts():
            program, count, faults, notes = compare(script, tool, folder)
            print(f"{program}: {count} resources, {'DIFFERENT' if faults else 'the same, but for the known differences' if notes else 'the same'}")
            for note in notes:
                print(f"  {note}")
            for fault in faults:
                print(f"  {fault}")
            failed = failed or bool(faults)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
