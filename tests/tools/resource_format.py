"""Reading compiled resources back, shared by the tests of our resource
compiler (rc_test.py) and of the Windows toolchain's (win32/resources_test.py)."""
import struct


def read_sz_or_ordinal(data, at):
    """A name or an ordinal as resource headers and dialog templates hold
    them: 0xFFFF and a 16-bit number, or a null-terminated UTF-16LE string.
    Returns it (an int or a str) and the offset after it."""
    if struct.unpack_from("<H", data, at)[0] == 0xFFFF:
        return struct.unpack_from("<H", data, at + 2)[0], at + 4
    end = at
    while struct.unpack_from("<H", data, end)[0] != 0:
        end += 2
    return data[at:end].decode("utf-16-le"), end + 2
