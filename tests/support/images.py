"""Tiny but valid GIF, PNG, JPEG and SVG images, written with the standard library only.

The books of the corpus need real images of every type a browser can decode, so that a
converted book can be checked for images that decoded. Each writer takes a size and a
function from (x, y) to an (r, g, b) colour.
"""
import struct
import zlib


def png(width, height, colour):
    """A truecolour PNG, one IDAT chunk."""
    rows = bytearray()
    for y in range(height):
        rows.append(0)  # filter type None
        for x in range(width):
            rows.extend(colour(x, y))
    return png_of_rows(width, height, rows)


def png_of_rows(width, height, rows, level=9):
    """A truecolour PNG of `rows` (each a filter byte and its pixels), one IDAT
    chunk deflated at `level`."""
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(bytes(rows), level)) + chunk(b"IEND", b""))


def gif(width, height, palette, index):
    """A GIF89a with a palette of at most 128 colours and index(x, y) choosing one.

    The LZW stream sends a clear code before the table would grow, so every code has the
    same width: larger than a real encoder's output, but a valid stream that any decoder reads.
    """
    assert 2 <= len(palette) <= 128
    bits = max(2, (len(palette) - 1).bit_length())
    size = 1 << bits
    table = list(palette) + [(0, 0, 0)] * (size - len(palette))
    clear, end = size, size + 1
    width_bits = bits + 1
    # After a clear code a decoder adds one table entry per code from the second on;
    # the code width grows when the next entry reaches 2**width_bits.
    run = (1 << width_bits) - size - 2

    codes = [clear]
    pixels = [index(x, y) for y in range(height) for x in range(width)]
    for i, p in enumerate(pixels):
        if i and i % run == 0:
            codes.append(clear)
        codes.append(p)
    codes.append(end)

    stream = bytearray()
    acc = nbits = 0
    for c in codes:
        acc |= c << nbits
        nbits += width_bits
        while nbits >= 8:
            stream.append(acc & 0xFF)
            acc >>= 8
            nbits -= 8
    if nbits:
        stream.append(acc & 0xFF)

    out = bytearray(b"GIF89a")
    out += struct.pack("<HHBBB", width, height, 0x80 | (bits - 1), 0, 0)
    for r, g, b in table:
        out += bytes((r, g, b))
    out += b"," + struct.pack("<HHHHB", 0, 0, width, height, 0)
    out.append(bits)
    for i in range(0, len(stream), 255):
        piece = stream[i:i + 255]
        out.append(len(piece))
        out += piece
    out += b"\x00;"
    return bytes(out)


def jpeg(width, height, colour):
    """A baseline JFIF JPEG whose 8x8 blocks are flat colours (DC coefficients only).

    width and height must be multiples of 8. colour is sampled at each block's centre.
    """
    assert width % 8 == 0 and height % 8 == 0

    def segment(marker, data):
        return bytes((0xFF, marker)) + struct.pack(">H", len(data) + 2) + data

    # A DC quantiser of 8 makes a flat block's coefficient equal its level-shifted value.
    quant = bytes([8] + [1] * 63)
    # DC table: the twelve size categories, each with a 4-bit code. AC table: only EOB.
    dc_bits = bytes([0, 0, 0, 12] + [0] * 12)
    dc_values = bytes(range(12))
    ac_bits = bytes([1] + [0] * 15)
    ac_values = bytes([0])

    out = bytearray(b"\xFF\xD8")
    out += segment(0xE0, b"JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00")
    out += segment(0xDB, b"\x00" + quant)
    out += segment(0xC0, struct.pack(">BHHB", 8, height, width, 3) +
                   b"\x01\x11\x00\x02\x11\x00\x03\x11\x00")
    out += segment(0xC4, b"\x00" + dc_bits + dc_values)
    out += segment(0xC4, b"\x10" + ac_bits + ac_values)
    out += segment(0xDA, b"\x03\x01\x00\x02\x00\x03\x00\x00\x3F\x00")

    bits = []

    def put(value, length):
        for i in range(length - 1, -1, -1):
            bits.append((value >> i) & 1)

    previous = [0, 0, 0]
    for by in range(height // 8):
        for bx in range(width // 8):
            r, g, b = colour(bx * 8 + 4, by * 8 + 4)
            ycc = (0.299 * r + 0.587 * g + 0.114 * b,
                   128 - 0.168736 * r - 0.331264 * g + 0.5 * b,
                   128 + 0.5 * r - 0.418688 * g - 0.081312 * b)
            for c in range(3):
                dc = max(-127, min(127, round(ycc[c]) - 128))
                diff = dc - previous[c]
                previous[c] = dc
                category = abs(diff).bit_length()
                put(category, 4)  # code of category k is k itself, 4 bits wide
                if category:
                    put(diff if diff > 0 else diff + (1 << category) - 1, category)
                put(0, 1)  # EOB
    while len(bits) % 8:
        bits.append(1)
    for i in range(0, len(bits), 8):
        byte = int("".join(map(str, bits[i:i + 8])), 2)
        out.append(byte)
        if byte == 0xFF:
            out.append(0)
    out += b"\xFF\xD9"
    return bytes(out)


def svg(width, height, label, fill="#3b6ea5"):
    """A small SVG picture with a fixed size, so that browsers give it natural dimensions."""
    return (f'<?xml version="1.0" encoding="UTF-8"?>\n'
            f'<svg xmlns="http://www.w3.org/2000/svg" width="{width}" height="{height}" '
            f'viewBox="0 0 {width} {height}">\n'
            f'  <rect width="{width}" height="{height}" rx="8" fill="{fill}"/>\n'
            f'  <circle cx="{width // 2}" cy="{height // 2}" r="{min(width, height) // 3}" '
            f'fill="#f4d35e"/>\n'
            f'  <text x="8" y="{height - 8}" font-size="12" fill="#fff">{label}</text>\n'
            f'</svg>\n').encode()
