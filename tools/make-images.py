#!/usr/bin/env python3
"""make-images.py -- draws the module's icon (res/velkor.ico) and logo (res/logo.bmp).

Both are 16-colour palette images, written byte by byte without any imaging library:
  python3 tools/make-images.py            (writes into res/ next to this folder)
The mark is a plain geometric one: three chevrons falling into an open box, over a band that
darkens from teal to navy.
"""
import os
import struct

PALETTE = [
    (0x10, 0x1C, 0x3A),  # 0-7: the band, navy to teal
    (0x12, 0x25, 0x47),
    (0x14, 0x2F, 0x54),
    (0x16, 0x39, 0x61),
    (0x18, 0x44, 0x6D),
    (0x1A, 0x4F, 0x78),
    (0x1C, 0x5B, 0x82),
    (0x1E, 0x67, 0x8B),
    (0xF2, 0xF6, 0xF8),  # 8: light
    (0xF2, 0xA5, 0x41),  # 9: amber
    (0xC8, 0x80, 0x2C),  # 10: dark amber
    (0x9F, 0xC9, 0xD6),  # 11: pale teal
    (0x00, 0x00, 0x00),  # 12-15: unused
    (0x00, 0x00, 0x00),
    (0x00, 0x00, 0x00),
    (0xFF, 0xFF, 0xFF),
]
LIGHT, AMBER, DARK_AMBER, PALE = 8, 9, 10, 11


def chevron(pixels, width, cx, top, half, thickness, colour):
    """A downward chevron: two strokes meeting at (cx, top + half)."""
    for y in range(top, top + half + thickness):
        for x in range(cx - half, cx + half + 1):
            # Distance below the upper edge of the V at this column.
            edge = top + (half - abs(x - cx))
            if edge <= y < edge + thickness:
                pixels[y][x] = colour


def rectangle(pixels, left, top, right, bottom, colour):
    for y in range(top, bottom):
        for x in range(left, right):
            pixels[y][x] = colour


def draw_logo(width=92, height=280):
    # Laid out on a 100 x 300 grid and scaled: the picture control is 61 x 186 dialog units,
    # about 92 x 280 pixels with the dialog font at 96 dots per inch.
    sx, sy = width / 100.0, height / 300.0
    X = lambda v: int(round(v * sx))
    Y = lambda v: int(round(v * sy))
    pixels = [[min(7, (height - 1 - y) * 8 // height) for _ in range(width)] for y in range(height)]
    cx = width // 2
    # Three chevrons, the lowest one amber.
    for top, colour in ((70, PALE), (100, LIGHT), (130, AMBER)):
        chevron(pixels, width, cx, Y(top), X(26), X(7), colour)
    # The open box they fall into: walls and floor, a shaded front edge.
    rectangle(pixels, X(18), Y(182), X(24), Y(236), LIGHT)
    rectangle(pixels, X(76), Y(182), X(82), Y(236), LIGHT)
    rectangle(pixels, X(18), Y(230), X(82), Y(236), LIGHT)
    rectangle(pixels, X(24), Y(224), X(76), Y(230), DARK_AMBER)
    # A thin rule at the foot of the band.
    rectangle(pixels, X(12), Y(268), X(88), Y(270), PALE)
    return pixels


def draw_icon(size):
    pixels = [[min(7, (size - 1 - y) * 8 // size) for _ in range(size)] for y in range(size)]
    s = size / 32.0
    cx = size // 2
    half = max(3, int(10 * s))
    thick = max(2, int(4 * s))
    chevron(pixels, size, cx, int(5 * s), half, thick, LIGHT)
    chevron(pixels, size, cx, int(14 * s), half, thick, AMBER)
    rectangle(pixels, int(6 * s), int(27 * s), size - int(6 * s), int(29 * s), PALE)
    # Round the corners off through the mask.
    mask = [[0] * size for _ in range(size)]
    r = max(2, int(4 * s))
    for y in range(size):
        for x in range(size):
            dx = max(r - x, x - (size - 1 - r), 0)
            dy = max(r - y, y - (size - 1 - r), 0)
            if dx * dx + dy * dy > r * r:
                mask[y][x] = 1
                pixels[y][x] = 0
    return pixels, mask


def pack4(row):
    data = bytearray()
    for i in range(0, len(row), 2):
        high = row[i]
        low = row[i + 1] if i + 1 < len(row) else 0
        data.append(high << 4 | low)
    while len(data) % 4:
        data.append(0)
    return bytes(data)


def pack1(row):
    data = bytearray()
    for i in range(0, len(row), 8):
        byte = 0
        for bit, value in enumerate(row[i:i + 8]):
            byte |= value << (7 - bit)
        data.append(byte)
    while len(data) % 4:
        data.append(0)
    return bytes(data)


def palette_bytes():
    return b"".join(struct.pack("<BBBB", b, g, r, 0) for (r, g, b) in PALETTE)


def info_header(width, height, image_size, compression=0):
    return struct.pack("<IiiHHIIiiII", 40, width, height, 1, 4, compression, image_size, 2835, 2835,
                       16, 0)


def rle4(pixels):
    """The rows, bottom first, as runs of one colour (BI_RLE4): the logo is mostly flat colour,
    so it takes a sixth of the room in the module that its plain bits would."""
    data = bytearray()
    for row in reversed(pixels):
        i = 0
        while i < len(row):
            j = i
            while j < len(row) and row[j] == row[i] and j - i < 255:
                j += 1
            data += bytes([j - i, (row[i] << 4) | row[i]])
            i = j
        data += b"\0\0"  # end of the row
    return bytes(data + b"\0\1")  # end of the bitmap


def bmp(pixels):
    height, width = len(pixels), len(pixels[0])
    bits = rle4(pixels)
    offset = 14 + 40 + 64
    header = struct.pack("<2sIHHI", b"BM", offset + len(bits), 0, 0, offset)
    return header + info_header(width, height, len(bits), 2) + palette_bytes() + bits


def ico(images):
    entries, blobs = b"", b""
    offset = 6 + 16 * len(images)
    for pixels, mask in images:
        size = len(pixels)
        colour = b"".join(pack4(row) for row in reversed(pixels))
        transparency = b"".join(pack1(row) for row in reversed(mask))
        blob = info_header(size, 2 * size, len(colour) + len(transparency)) + palette_bytes()
        blob += colour + transparency
        entries += struct.pack("<BBBBHHII", size, size, 16, 0, 1, 4, len(blob), offset)
        blobs += blob
        offset += len(blob)
    return struct.pack("<HHH", 0, 1, len(images)) + entries + blobs


def main():
    res = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "res")
    with open(os.path.join(res, "logo.bmp"), "wb") as f:
        f.write(bmp(draw_logo()))
    with open(os.path.join(res, "velkor.ico"), "wb") as f:
        f.write(ico([draw_icon(32), draw_icon(16)]))


if __name__ == "__main__":
    main()
