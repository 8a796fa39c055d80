#!/usr/bin/env python3
"""Writes the seed inputs of the fuzz targets into fuzz/corpus/<target>/.

Each seed is one case a hostile or merely unusual input can take, so that the fuzzers start from
every path of the readers, the command line and the markup writer instead of finding them by
chance. The PCX files are written here byte by byte, independently of the program's own writer;
the pictures of the import target by the tools users make them with (PIL, ImageMagick, netpbm,
libtiff's, libjpeg's and libwebp's own tools), which must be installed to run this.
Run it again after changing it, naming the targets to rewrite (all when none is named); the
seeds are committed.
"""

import io
import pathlib
import random
import shutil
import struct
import subprocess
import sys
import tempfile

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


def import_setup(texture=False, flag=False, limit=(0, 0), colours=256):
    """The 5 bytes in front of the picture: see fuzz/import_fuzz.cpp."""
    first = (1 if texture else 0) | (2 if flag else 0)
    if texture:
        return struct.pack("<BBBH", first, colours - 2, 0, 0)
    return struct.pack("<BHH", first, *limit)


def pil_picture(mode, width=8, height=6):
    """A small picture of many levels and colours, in PIL's mode."""
    from PIL import Image

    def rgba(x, y):
        return ((x * 37 + y * 11) % 256, (x * 5 + y * 53) % 256, (x * y * 29) % 256,
                (x * 64 + y * 17) % 256)
    base = Image.new("RGBA", (width, height))
    base.putdata([rgba(x, y) for y in range(height) for x in range(width)])
    if mode == "I;16":
        wide = Image.new("I;16", (width, height))
        wide.putdata([(x * 8191 + y * 1021) % 65536 for y in range(height) for x in range(width)])
        return wide
    if mode == "P":
        return base.convert("RGB").quantize(16)
    return base.convert(mode)


def pil_file(picture, fmt, **options):
    out = io.BytesIO()
    picture.save(out, fmt, **options)
    return out.getvalue()


class Tools:
    """Pictures made by the command-line tools, in a scratch directory."""

    def __init__(self, directory):
        self.dir = pathlib.Path(directory)
        self.count = 0

    def make(self, source, command):
        """What `command` makes of `source` (its bytes and a file name suffix): the source is
        in the file that the word IN names, or on standard input if there is none; the result in
        the file of the word that ends in OUT ("PNG48:OUT"), or on standard output."""
        self.count += 1
        given = self.dir / f"in{self.count}{source[1]}"
        given.write_bytes(source[0])
        made = self.dir / f"out{self.count}"
        words = [str(given) if w == "IN" else w[:-3] + str(made) if w.endswith("OUT") else w
                 for w in command]
        result = subprocess.run(words, check=True, capture_output=True,
                                input=None if "IN" in command else source[0])
        return made.read_bytes() if made.exists() else result.stdout


def png_pictures(tools):
    grey = pil_picture("L")
    palette = pil_picture("P")
    png_rgb = (pil_file(pil_picture("RGB"), "PNG"), ".png")
    magick = ["/usr/bin/convert", "IN", "-strip", "-define", "png:exclude-chunks=date,time"]
    return {
        "png_grey": pil_file(grey, "PNG"),
        "png_grey_1bit": pil_file(pil_picture("1", 13, 5), "PNG"),
        "png_palette_2bit": pil_file(pil_picture("RGB").quantize(4), "PNG", bits=2),
        "png_grey_alpha": pil_file(pil_picture("LA"), "PNG"),
        "png_rgb": png_rgb[0],
        "png_rgba": pil_file(pil_picture("RGBA"), "PNG"),
        "png_palette": pil_file(palette, "PNG"),
        "png_palette_trns": pil_file(palette, "PNG", transparency=3),
        "png_grey_trns": pil_file(grey, "PNG", transparency=40),
        "png_grey_16bit": pil_file(pil_picture("I;16"), "PNG"),
        "png_rgb_16bit": tools.make(png_rgb, magick + ["-depth", "16", "PNG48:OUT"]),
        "png_rgba_16bit": tools.make(png_rgb, magick + ["-alpha", "set", "-depth", "16",
                                                        "PNG64:OUT"]),
        "png_interlaced": tools.make(png_rgb, magick + ["-interlace", "PNG", "PNG24:OUT"]),
        "png_interlaced_grey_16bit": tools.make(
            (pil_file(pil_picture("I;16", 11, 9), "PNG"), ".png"),
            magick + ["-interlace", "PNG", "-depth", "16", "PNG:OUT"]),
    }


def jpeg_pictures(tools):
    rgb = pil_picture("RGB", 16, 16)
    ppm = (pil_file(rgb, "PPM"), ".ppm")
    return {
        "jpeg_baseline": pil_file(rgb, "JPEG", quality=50, optimize=True),
        "jpeg_baseline_444": pil_file(rgb, "JPEG", quality=50, subsampling=0),
        "jpeg_progressive": pil_file(rgb, "JPEG", quality=50, progressive=True),
        "jpeg_grey": pil_file(pil_picture("L", 16, 16), "JPEG", quality=50, optimize=True),
        "jpeg_cmyk": pil_file(pil_picture("CMYK", 16, 16), "JPEG", quality=50),
        "jpeg_arithmetic": tools.make(ppm, ["cjpeg", "-quality", "50", "-arithmetic", "IN"]),
        "jpeg_restarts": tools.make(ppm, ["cjpeg", "-quality", "50", "-restart", "1B", "IN"]),
        "jpeg_odd_size": pil_file(pil_picture("RGB", 9, 5), "JPEG", quality=50, optimize=True),
    }


def webp_pictures(tools):
    rgb = pil_picture("RGB")
    rgba = pil_picture("RGBA")
    return {
        "webp_lossy": pil_file(rgb, "WEBP", quality=50),
        "webp_lossless": pil_file(rgb, "WEBP", lossless=True),
        "webp_lossy_alpha": pil_file(rgba, "WEBP", quality=50),
        "webp_lossless_alpha": pil_file(rgba, "WEBP", lossless=True),
        "webp_cwebp": tools.make((pil_file(rgb, "PNG"), ".png"),
                                 ["cwebp", "-quiet", "-q", "40", "IN", "-o", "OUT"]),
        "webp_animated": pil_file(rgba, "WEBP", save_all=True, lossless=True,
                                  append_images=[rgba.rotate(180)]),
    }


def tiff_pictures(tools):
    from PIL import Image
    # Tiles of 16 x 16 need a larger picture: one of flat blocks, which compresses to little.
    blocks = Image.new("RGB", (20, 18))
    blocks.putdata([(x // 5 * 60, y // 6 * 80, 90) for y in range(18) for x in range(20)])
    blocks_tif = (pil_file(blocks, "TIFF"), ".tif")
    grey16_blocks_tif = (pil_file(blocks.convert("L").convert("I").point(lambda v: v * 200)
                                  .convert("I;16"), "TIFF"), ".tif")
    rgb_tif = (pil_file(pil_picture("RGB"), "TIFF"), ".tif")
    tiles = ["tiffcp", "-t", "-w", "16", "-l", "16"]
    return {
        "tiff_grey_strips": pil_file(pil_picture("L"), "TIFF"),
        "tiff_rgb_lzw": pil_file(pil_picture("RGB"), "TIFF", compression="tiff_lzw"),
        "tiff_rgba_deflate": pil_file(pil_picture("RGBA"), "TIFF",
                                      compression="tiff_adobe_deflate"),
        "tiff_palette_packbits": pil_file(pil_picture("P"), "TIFF", compression="packbits"),
        "tiff_grey_16bit": pil_file(pil_picture("I;16"), "TIFF"),
        "tiff_bilevel": pil_file(pil_picture("1"), "TIFF"),
        "tiff_rgb_tiles_lzw": tools.make(blocks_tif, tiles + ["-c", "lzw", "IN", "OUT"]),
        "tiff_grey_16bit_tiles_deflate": tools.make(grey16_blocks_tif,
                                                    tiles + ["-c", "zip", "IN", "OUT"]),
        "tiff_rgb_strips_of_2_predictor": tools.make(
            rgb_tif, ["tiffcp", "-r", "2", "-c", "lzw:2", "IN", "OUT"]),
        "tiff_rgb_separate_planes": tools.make(rgb_tif, ["tiffcp", "-p", "separate", "IN",
                                                         "OUT"]),
        "tiff_big_endian": tools.make(rgb_tif, ["tiffcp", "-B", "IN", "OUT"]),
        "tiff_jpeg": tools.make(blocks_tif, ["tiffcp", "-c", "jpeg:50", "IN", "OUT"]),
    }


def bmp_pictures(tools):
    png = (pil_file(pil_picture("RGBA"), "PNG"), ".png")
    magick = ["/usr/bin/convert", "IN", "-strip"]
    # The same 24-bit picture stored top row first, which a negative height says.
    bottom_up = bytearray(pil_file(pil_picture("RGB", 7, 5), "BMP"))
    offset, = struct.unpack_from("<I", bottom_up, 10)
    stride = (7 * 3 + 3) // 4 * 4
    rows = [bottom_up[offset + y * stride:offset + (y + 1) * stride] for y in range(5)]
    top_down = bottom_up[:offset] + b"".join(reversed(rows))
    struct.pack_into("<i", top_down, 22, -5)
    return {
        "bmp_8bit": pil_file(pil_picture("P"), "BMP"),
        "bmp_1bit": pil_file(pil_picture("1"), "BMP"),
        "bmp_24bit": bytes(bottom_up),
        "bmp_24bit_top_down": bytes(top_down),
        "bmp_32bit": tools.make(png, magick + ["-alpha", "on", "BMP:OUT"]),
        "bmp_4bit": tools.make(png, magick + ["-alpha", "off", "-colors", "16", "-type",
                                              "Palette", "-compress", "None", "BMP3:OUT"]),
        "bmp_rle8": tools.make(png, magick + ["-alpha", "off", "-type", "Palette", "-compress",
                                              "RLE", "BMP3:OUT"]),
        "bmp_16bit_565": tools.make(png, magick + ["-alpha", "off", "-define",
                                                   "bmp:subtype=RGB565", "BMP:OUT"]),
    }


def netpbm_pictures(tools):
    pgm = (pil_file(pil_picture("L"), "PPM"), ".pgm")
    ppm = (pil_file(pil_picture("RGB"), "PPM"), ".ppm")
    pbm = (pil_file(pil_picture("1", 13, 5), "PPM"), ".pbm")
    return {
        "netpbm_p1": tools.make(pbm, ["pnmtoplainpnm", "IN"]),
        "netpbm_p2": tools.make(pgm, ["pnmtoplainpnm", "IN"]),
        "netpbm_p3": tools.make(ppm, ["pnmtoplainpnm", "IN"]),
        "netpbm_p4": pbm[0],
        "netpbm_p5": pgm[0],
        "netpbm_p5_16bit": tools.make(pgm, ["pamdepth", "65535", "IN"]),
        "netpbm_p5_maxval_1000": tools.make(pgm, ["pamdepth", "1000", "IN"]),
        "netpbm_p6": ppm[0],
        "netpbm_p6_16bit_comment": b"P6\n# from a scanner\n3 2\n65535\n" + bytes(range(36)),
        "netpbm_p7_rgb": tools.make(ppm, ["pamtopam"]),
        "netpbm_p7_grey_alpha": b"P7\nWIDTH 3\nHEIGHT 2\nDEPTH 2\nMAXVAL 255\n"
                                b"TUPLTYPE GRAYSCALE_ALPHA\nENDHDR\n" + bytes(range(0, 240, 20)),
        "netpbm_p7_rgba_16bit": b"P7\nWIDTH 2\nHEIGHT 2\nDEPTH 4\nMAXVAL 65535\n"
                                b"TUPLTYPE RGB_ALPHA\nENDHDR\n" + bytes(range(32)),
        "netpbm_p7_blackandwhite": b"P7\nWIDTH 4\nHEIGHT 2\nDEPTH 1\nMAXVAL 1\n"
                                   b"TUPLTYPE BLACKANDWHITE\nENDHDR\n" + bytes([0, 1] * 4),
    }


def gif_tga_pictures(tools):
    grey, rgb = pil_picture("L"), pil_picture("RGB")
    png = (pil_file(rgb, "PNG"), ".png")
    return {
        "gif_grey": pil_file(grey, "GIF"),
        "gif_interlaced_transparent": pil_file(pil_picture("P"), "GIF", interlace=True,
                                               transparency=3),
        "gif_animated": pil_file(grey, "GIF", save_all=True,
                                 append_images=[pil_picture("P"), grey]),
        "gif_imagemagick": tools.make(png, ["convert", "IN", "gif:OUT"]),
        "tga_grey": pil_file(grey, "TGA"),
        "tga_rgb": pil_file(rgb, "TGA"),
        "tga_rgba_rle": pil_file(pil_picture("RGBA"), "TGA", rle=True),
        "tga_palette": pil_file(pil_picture("P"), "TGA"),
        "tga_imagemagick_rle": tools.make(png, ["convert", "IN", "-compress", "RLE", "tga:OUT"]),
    }


def import_seeds():
    with tempfile.TemporaryDirectory() as scratch:
        tools = Tools(scratch)
        files = {}
        for make in (png_pictures, jpeg_pictures, webp_pictures, tiff_pictures, bmp_pictures,
                     netpbm_pictures, gif_tga_pictures):
            files.update(make(tools))
    # Every picture as a depth map and as a texture; a few fitted, inverted, dithered and of
    # few colours.
    seeds = {}
    for name, data in files.items():
        seeds[f"{name}_depth"] = import_setup() + data
        seeds[f"{name}_texture"] = import_setup(texture=True) + data
    for name in ("png_rgb", "jpeg_progressive", "tiff_rgb_tiles_lzw", "netpbm_p5_16bit"):
        seeds[f"{name}_depth_fitted_inverted"] = (
            import_setup(flag=True, limit=(5, 3)) + files[name])
        seeds[f"{name}_texture_4_colours_dithered"] = (
            import_setup(texture=True, flag=True, colours=4) + files[name])
    seeds["png_rgb_depth_fitted_width_only"] = import_setup(limit=(3, 0)) + files["png_rgb"]
    return seeds


def reveal_seeds():
    """Set-up (width - 1, height, flags, period - 1, range - 1, factor), then the pixels' bytes:
    drawn stereograms found and given, symmetric and inverted, a range beyond the widest, a
    period wider than the picture, noise, a flat picture, one pixel and one row."""
    rng = random.Random(5)
    noise = bytes(rng.getrandbits(8) for _ in range(400))
    dots = bytes(rng.getrandbits(7) for _ in range(600))  # top bit clear: each pixel a copy
    drawn, symmetric, inverted, period, given_range = 16, 1, 2, 4, 8
    return {
        "drawn_stereogram_found": bytes([199, 39, drawn, 29, 0, 0]) + dots,
        "drawn_symmetric_inverted": bytes([149, 29, drawn | symmetric | inverted, 24, 0, 16]) +
                                    dots,
        "period_and_range_given": bytes([255, 63, drawn | period | given_range, 39, 9, 8]) + dots,
        "range_beyond_widest": bytes([255, 7, drawn | period | given_range, 99, 200, 0]) + dots,
        "period_wider_than_picture": bytes([39, 7, period, 99, 0, 0]) + noise,
        "noise": bytes([127, 31, 0, 0, 0, 0]) + noise,
        "flat": bytes([99, 19, 0, 0, 0, 0, 7]),
        "one_pixel": bytes([0, 0, period, 0, 0, 0, 1]),
        "one_row": bytes([255, 0, drawn, 15, 0, 0]) + dots,
    }


def png_write_seeds():
    """Set-up (width, 16 bits; height - 1; kind; seed), then the bytes of the palette and the
    pixels or of the samples: each kind and depth, one pixel with no bytes, a row of 1024."""
    rng = random.Random(5)
    noise = bytes(rng.getrandbits(8) for _ in range(400))
    palette, grey, grey_alpha, sixteen = 0, 1, 2, 4
    return {
        "palette": bytes([64, 0, 47, palette, 1]) + noise * 3,
        "palette_one_pixel": bytes([0, 0, 0, 3, 9]),
        "grey8": bytes([99, 0, 9, grey, 2]) + noise,
        "grey_alpha8": bytes([17, 0, 3, grey_alpha, 3]) + noise,
        "grey16": bytes([255, 3, 1, grey | sixteen, 4]) + noise,
        "grey_alpha16": bytes([31, 0, 31, grey_alpha | sixteen, 5]) + noise,
        "wide_row": bytes([255, 3, 0, palette, 6]) + noise,
    }


def write(target, seeds):
    directory = ROOT / target
    shutil.rmtree(directory, ignore_errors=True)
    directory.mkdir(parents=True)
    for name, data in sorted(seeds.items()):
        (directory / name).write_bytes(data)


def main():
    makers = {"pcx": pcx_seeds, "command_line": command_line_seeds, "markup": markup_seeds,
              "import": import_seeds, "reveal": reveal_seeds, "png_write": png_write_seeds}
    for target in sys.argv[1:] or makers:
        write(target, makers[target]())


if __name__ == "__main__":
    main()
