#!/usr/bin/env python3
"""Writes the image_decode seed corpus: python3 fuzz/image_decode_seeds.py fuzz/corpus/image_decode

PNGs are written by hand (zlib only), one per colour type, bit depth and
ancillary chunk the decoder handles; JPEGs come from ImageMagick's convert
(Debian's imagemagick package), one per kind of JPEG file. Each seed stays
small (a few KiB at most).
"""
import os
import struct
import subprocess
import sys
import tempfile
import zlib


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


# The real convert, not a stand-in of the same name earlier on the PATH.
CONVERT = "/usr/bin/convert" if os.path.exists("/usr/bin/convert") else "convert"

ADAM7 = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)]


def pack_row(samples, depth):
    """Packs one row of samples (ints) at `depth` bits each."""
    if depth == 16:
        return b"".join(struct.pack(">H", s) for s in samples)
    if depth == 8:
        return bytes(samples)
    out, acc, bits = bytearray(), 0, 0
    for s in samples:
        acc = (acc << depth) | s
        bits += depth
        if bits == 8:
            out.append(acc)
            acc, bits = 0, 0
    if bits:
        out.append(acc << (8 - bits))
    return bytes(out)


def png(width, height, color_type, depth, pixel, interlace=False, extra=(), idat_pieces=1):
    """pixel(x, y) gives the samples of one pixel as a tuple."""
    def rows(xs, ys):
        raw = bytearray()
        for y in ys:
            raw.append(0)  # filter type None
            raw += pack_row([s for x in xs for s in pixel(x, y)], depth)
        return raw

    if interlace:
        raw = bytearray()
        for x0, y0, dx, dy in ADAM7:
            xs = list(range(x0, width, dx))
            ys = list(range(y0, height, dy))
            if xs and ys:
                raw += rows(xs, ys)
    else:
        raw = rows(list(range(width)), list(range(height)))
    data = zlib.compress(bytes(raw), 9)
    ihdr = struct.pack(">IIBBBBB", width, height, depth, color_type, 0, 0, 1 if interlace else 0)
    out = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr)
    for kind, body in extra:
        out += chunk(kind, body)
    step = max(1, -(-len(data) // idat_pieces))
    for i in range(0, len(data), step):
        out += chunk(b"IDAT", data[i:i + step])
    return out + chunk(b"IEND", b"")


def write(directory, name, data):
    with open(os.path.join(directory, name), "wb") as f:
        f.write(data)
    print(f"{name}: {len(data)} bytes")


def main():
    directory = sys.argv[1]
    palette = bytes(v for i in range(16) for v in (i * 16, 255 - i * 16, (i * 40) % 256))
    write(directory, "palette_8bit.png",
          png(9, 7, 3, 8, lambda x, y: ((x + y) % 16,), extra=[(b"PLTE", palette)]))
    write(directory, "palette_2bit_trns.png",
          png(11, 5, 3, 2, lambda x, y: ((x * y) % 4,),
              extra=[(b"PLTE", palette[:12]), (b"tRNS", bytes([0, 128, 255]))]))
    write(directory, "grey_8bit.png", png(8, 8, 0, 8, lambda x, y: ((x * 32 + y) % 256,)))
    write(directory, "grey_1bit.png", png(13, 3, 0, 1, lambda x, y: ((x ^ y) & 1,)))
    write(directory, "grey_4bit_trns.png",
          png(6, 6, 0, 4, lambda x, y: ((x + y) % 16,), extra=[(b"tRNS", struct.pack(">H", 3))]))
    write(directory, "grey_alpha_8bit.png", png(5, 5, 4, 8, lambda x, y: (x * 50, y * 60)))
    write(directory, "grey_alpha_16bit.png", png(4, 3, 4, 16, lambda x, y: (x * 20000, 65535 - y * 30000)))
    write(directory, "grey_16bit.png", png(4, 4, 0, 16, lambda x, y: (x * 16384 + y,)))
    write(directory, "rgb_16bit_trns.png",
          png(3, 3, 2, 16, lambda x, y: (x * 30000, y * 30000, 4660),
              extra=[(b"tRNS", struct.pack(">HHH", 0, 0, 4660))]))
    write(directory, "rgba_16bit.png", png(3, 2, 6, 16, lambda x, y: (x * 30000, y * 60000, 100, 32768)))
    write(directory, "rgba_8bit.png", png(6, 4, 6, 8, lambda x, y: (x * 40, y * 60, 200, (x * y * 30) % 256)))
    write(directory, "rgb_8bit_trns.png",
          png(4, 4, 2, 8, lambda x, y: (x * 60, y * 60, 0), extra=[(b"tRNS", struct.pack(">HHH", 0, 0, 0))]))
    write(directory, "rgb_interlaced.png",
          png(10, 9, 2, 8, lambda x, y: (x * 25, y * 28, (x + y) * 12), interlace=True))
    write(directory, "palette_interlaced_trns.png",
          png(9, 9, 3, 4, lambda x, y: ((x * 3 + y) % 16,), interlace=True,
              extra=[(b"PLTE", palette), (b"tRNS", bytes(range(0, 256, 32)))]))
    write(directory, "rgba_split_idat_gamma.png",
          png(8, 8, 6, 8, lambda x, y: (x * 30, 0, y * 30, 255 - x * 10), idat_pieces=4,
              extra=[(b"gAMA", struct.pack(">I", 45455)), (b"tEXt", b"Comment\0seed")]))
    good = png(4, 4, 2, 8, lambda x, y: (x * 60, y * 60, 9))
    write(directory, "truncated_no_iend.png", good[:-12])
    bad_crc = bytearray(good)
    bad_crc[-20] ^= 0xFF
    write(directory, "idat_bad_crc.png", bytes(bad_crc))

    # JPEGs from a small colour source image.
    with tempfile.TemporaryDirectory() as temp:
        source = os.path.join(temp, "source.png")
        with open(source, "wb") as f:
            f.write(png(24, 16, 2, 8, lambda x, y: (x * 10, y * 15, (x * y) % 256)))
        kinds = [
            ("baseline.jpg", ["-quality", "60"]),
            ("progressive.jpg", ["-interlace", "JPEG", "-quality", "60"]),
            ("greyscale.jpg", ["-colorspace", "Gray", "-quality", "60"]),
            ("cmyk.jpg", ["-colorspace", "CMYK", "-quality", "60"]),
            ("subsampled_420_restart.jpg", ["-sampling-factor", "2x2", "-define", "jpeg:restart-interval=1",
                                            "-quality", "60"]),
        ]
        for name, options in kinds:
            target = os.path.join(temp, name)
            subprocess.run([CONVERT, source, "-strip"] + options + [target], check=True)
            with open(target, "rb") as f:
                write(directory, name, f.read())
        with open(os.path.join(temp, "progressive.jpg"), "rb") as f:
            progressive = f.read()
        write(directory, "progressive_cut_short.jpg", progressive[: len(progressive) * 2 // 3])


if __name__ == "__main__":
    main()
