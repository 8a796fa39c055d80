#!/usr/bin/env python3
"""Writes the seed inputs of the fuzz targets into fuzz/corpus/<target>/.

Each seed is one case a hostile or merely unusual input can take, so that the fuzzers start from
every path of the readers, the command line and the markup writer instead of finding them by
chance. The PCX files are written here byte by byte, independently of the program's own writer.
Run it again after changing it; the seeds are committed.
"""

import pathlib
import shutil
import struct

ROOT = pathlib.Path(__file__).resolve().parent.parent / "fuzz" / "corpus"


def pcx_header(width, height, *, manufacturer=10, bits=8, planes=1, encoding=1,
               bytes_per_line=None, xmin=0, ymin=0):
    """The 128-byte header of a picture of the given size (sizes wrap in 16 bits)."""
    if bytes_per_line is None:
        bytes_per_line = width + width % 2
    header = bytearray(128)
    header[0] = manufacturer
    header[1] = 5
    header[2] = encoding
    header[3] = bits
    struct.pack_into("<HHHH", header, 4, xmin & 0xFFFF, ymin & 0xFFFF,
                     (xmin + width - 1) & 0xFFFF, (ymin + height - 1) & 0xFFFF)
    header[65] = planes
    struct.pack_into("<H", header, 66, bytes_per_line & 0xFFFF)
    return bytes(header)


def rle_row(row):
    """Runs of at most 63 pixels within the row; values of C0h and up always as a run."""
    out = bytearray()
    i = 0
    while i < len(row):
        n = 1
        while i + n < len(row) and row[i + n] == row[i] and n < 63:
            n += 1
        if n > 1 or row[i] >= 0xC0:
            out.append(0xC0 | n)
        out.append(row[i])
        i += n
    return bytes(out)


def trailer():
    return bytes([12]) + bytes((i * 3 + c) % 256 for i in range(256) for c in range(3))


def picture(width, height, value=lambda x, y: (x * 37 + y * 11) % 256, *, pad=0,
            with_trailer=True, **header):
    even = width + width % 2
    data = b"".join(
        rle_row([value(x, y) for x in range(width)] + [pad] * (even - width))
        for y in range(height))
    return pcx_header(width, height, **header) + data + (trailer() if with_trailer else b"")


def pcx_setup(mode=0, border=True, inverted=False, width=10, origin=(32, 32), zfactor=16,
              zero=128, left=0, top=0, max_dx=0xFFFF, max_dy=0xFFFF, fault=0, key=0):
    """The 16 bytes in front of the file: see fuzz/pcx_fuzz.cpp."""
    flags = (1 if border else 0) | (2 if inverted else 0)
    return struct.pack("<BBHBBBBBBHHBB", mode, flags, width - 1, origin[0], origin[1],
                       zfactor - 1, zero, left, top, max_dx, max_dy, fault, key)


def pcx_seeds():
    normal = picture(8, 6)
    block_boundary = picture(
        64, 40, lambda x, y: 0xD5 if (y, x) == (31, 63) else (x + 2 * y) % 0xC0)
    files = {
        "normal": normal,
        "odd_width": picture(5, 3),
        "bytes_per_line_wide": picture(5, 3, bytes_per_line=9),
        "bytes_per_line_zero": picture(5, 3, bytes_per_line=0),
        "encoding_0": pcx_header(5, 3, encoding=0) + bytes(range(0xC0, 0xC0 + 18)) + trailer(),
        "run_across_row_end": pcx_header(4, 3) + bytes([0xC7, 5, 0xFF, 9, 1, 2]) + trailer(),
        "count_zero": pcx_header(2, 2) + bytes([0xC0, 0x22, 5, 6, 0xC0, 0xC2, 7]),
        "fewer_rows": picture(8, 6)[:128 + 12],
        "header_only": pcx_header(8, 6),
        "header_cut": pcx_header(8, 6)[:40],
        "width_0": pcx_header(0, 4) + bytes([1, 2, 3, 4]),
        "height_0": pcx_header(4, 0) + bytes([1, 2, 3, 4]),
        "huge": pcx_header(65535, 65535, bytes_per_line=65535) + bytes([0xFF, 9, 0xFF, 200, 3]),
        "offset_origin": picture(10, 1, xmin=10, ymin=5),
        "block_boundary": block_boundary,
        "no_trailer": picture(4, 4, with_trailer=False),
        "not_pcx": picture(8, 6, manufacturer=11),
        "four_bits": picture(8, 6, bits=4),
        "three_planes": picture(8, 6, planes=3),
    }
    seeds = {name: pcx_setup() + data for name, data in files.items()}
    for mode in range(1, 6):
        seeds[f"mode_{mode}"] = pcx_setup(mode=mode, width=100) + normal
    seeds["no_border_inverted"] = pcx_setup(border=False, inverted=True, zfactor=1) + normal
    seeds["origin_bottom_right"] = pcx_setup(origin=(255, 255), left=200, top=200) + normal
    seeds["tile_one_pixel"] = pcx_setup(max_dx=0, max_dy=0) + normal
    seeds["wide_border"] = pcx_setup(width=1024, zfactor=255, zero=255) + block_boundary
    for operation in (1, 2, 3, 5, 8, 12, 20):
        seeds[f"fault_{operation}"] = pcx_setup(fault=operation) + normal
    seeds["esc_at_poll_3"] = pcx_setup(key=3) + normal
    seeds["key_at_poll_1"] = pcx_setup(key=0x81) + normal
    return seeds


def command_line_seeds():
    lines = [
        ["D"],
        ["d", "T:T"],
        ["D", "T:O", "W:3"],
        ["D", "T:Z"],
        ["D", "T:Y"],
        ["D", "T:H", "W:10"],
        ["D", "T:N"],
        ["D", "T:F"],
        ["H"],
        ["Z"],
        ["Z", "N", "W:4"],
        ["Y"],
        ["N"],
        ["F"],
        ["MISSING"],
        ["D", "M:320x200", "W:5", "R"],
        ["D", "M:640X400", "W:-1", "N", "R"],
        ["D", "M:1280x1024", "W:$10", "B"],
        ["D", "M:1600x1200", "F:1", "D:255", "I"],
        ["D", "F:0", "D:256", "-B", "#\r"],
        ["D", "E", "#\r\r"],
        ["D", "E", "Q", "#\x1b"],
        ["D", "P:OUT"],
        ["D", "P:NODIR/OUT"],
        ["D", "P", "R", "M:800x600"],
        ["D", "#p"],
        ["D", "#P"],
        ["D", "W:1", "F:1", "D:0", "N", "#x"],
        ["D", "W:+2147483647", "F:-65535", "D:-0"],
        ["D", "T:", "T", "W", "D", "F", "M"],
        ["D.PCX", "T:T.PCX", "T::X", "E", "#\r\r\r"],
        ["D", "RABBIT.PCX", "NOBORDER", "/B"],
    ]
    return {f"words_{i:02d}": "\n".join(words).encode("latin-1") for i, words in enumerate(lines)}


def markup_seeds():
    setup = bytes([0x07, 0, 0])  # attribute 07h, cursor at column 1, row 1

    def block(lines, at=setup):
        return at + "\n".join(lines).encode("latin-1")

    frame = "@X4E" + "\xda" + "\xc4" * 78 + "\xbf"
    body = "@X4E\xb3@X1F" + " " * 78 + "@X4E\xb3"
    title = [frame, body, body, "\xc0" + "\xc4" * 78 + "\xd9%"]
    return {
        "title_box": block(title),
        "title_box_bottom_row": block(title, bytes([0x07, 0, 24])),
        "lone_at_line_end": block(["abc@", "def"]),
        "colour_code_cut_short": block(["abc@X4", "def@X", "ghi@"]),
        "percent_mid_line": block(["ab%cd", "never"]),
        "percent_first_row": block(["%"]),
        "drops": block(["@@@x4E@X4e@Z"]),
        "long_line": block(["@X1F" + "x" * 300 + "@X70" + "y" * 200]),
        "seventeen_lines": block(["line %02d" % i for i in range(17)], bytes([0x8F, 79, 24])),
        "no_percent": block(["@X4E" + "a" * 80, "b" * 80]),
    }


def write(target, seeds):
    directory = ROOT / target
    shutil.rmtree(directory, ignore_errors=True)
    directory.mkdir(parents=True)
    for name, data in sorted(seeds.items()):
        (directory / name).write_bytes(data)


def main():
    write("pcx", pcx_seeds())
    write("command_line", command_line_seeds())
    write("markup", markup_seeds())


if __name__ == "__main__":
    main()
