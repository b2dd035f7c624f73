#!/usr/bin/env python3
"""Deflates PNG files again with zlib at its strongest setting, in place: the pixels, the rows' filters and
every other chunk stay as they are; only the image data's compression changes. stb_image_write, which the
game's icon command writes with, deflates about a quarter less tightly than zlib -9.

    deflate-png.py FILE.png...
"""
import struct
import sys
import zlib

SIGNATURE = b"\x89PNG\r\n\x1a\n"


def chunks(data, path):
    if not data.startswith(SIGNATURE):
        raise ValueError(f"{path} is not a PNG file")
    at = len(SIGNATURE)
    while at < len(data):
        if at + 12 > len(data):
            raise ValueError(f"{path} ends inside a chunk")
        (length,) = struct.unpack(">I", data[at:at + 4])
        kind = data[at + 4:at + 8]
        body = data[at + 8:at + 8 + length]
        if len(body) != length:
            raise ValueError(f"{path} ends inside its {kind!r} chunk")
        yield kind, body
        at += 12 + length


def chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))


def redeflate(path):
    with open(path, "rb") as f:
        data = f.read()
    parts = list(chunks(data, path))
    image = zlib.decompress(b"".join(body for kind, body in parts if kind == b"IDAT"))
    packed = zlib.compress(image, 9)
    out = bytearray(SIGNATURE)
    wrote_image = False
    for kind, body in parts:
        if kind == b"IDAT":
            if not wrote_image:
                out += chunk(b"IDAT", packed)
                wrote_image = True
        else:
            out += chunk(kind, body)
    if len(out) < len(data):
        with open(path, "wb") as f:
            f.write(out)


def main(paths):
    if not paths:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    for path in paths:
        try:
            redeflate(path)
        except (OSError, ValueError, zlib.error) as error:
            print(f"deflate-png.py: {error}", file=sys.stderr)
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
