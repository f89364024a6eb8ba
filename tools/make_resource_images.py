#!/usr/bin/env python3
"""Draws the window's action images and the application icon.

Writes, under kelvoy_ui/resources/:
  images/exit.png, images/info.png, images/create.png   48x48 RGBA
  images/open.png                                        128x128 RGBA
  kelvoy_app_logo.ico   13 images: 256 PNG-coded, then 192, 180, 128, 72,
                        64, 60, 48, 40, 32, 24, 20, 16 as 32-bit BMP with alpha

The outputs are committed, so building the program never needs Pillow; run
this again only to change the artwork:  python3 tools/make_resource_images.py
Each picture is drawn at 8x its size and scaled down, which gives smooth edges.
"""

import io
import os
import struct
import sys

from PIL import Image, ImageDraw

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, os.pardir, "kelvoy_ui", "resources")
SS = 8  # supersampling factor

ICON_SIZES = [256, 192, 180, 128, 72, 64, 60, 48, 40, 32, 24, 20, 16]


def canvas(size):
    big = size * SS
    img = Image.new("RGBA", (big, big), (0, 0, 0, 0))
    return img, ImageDraw.Draw(img), big


def finish(img, size):
    return img.resize((size, size), Image.LANCZOS)


def disc(d, big, fill, outline):
    m = big * 0.04
    d.ellipse([m, m, big - m, big - m], fill=outline)
    w = big * 0.05
    d.ellipse([m + w, m + w, big - m - w, big - m - w], fill=fill)


def draw_exit(size=48):
    """A red disc with a white power mark."""
    img, d, big = canvas(size)
    disc(d, big, (214, 48, 49, 255), (160, 28, 30, 255))
    c = big / 2
    r = big * 0.24
    stroke = int(big * 0.085)
    d.arc([c - r, c - r, c + r, c + r], start=-55, end=235, fill=(255, 255, 255, 255), width=stroke)
    # Gap above the arc for the bar, then the bar itself.
    d.rounded_rectangle([c - stroke / 2, big * 0.20, c + stroke / 2, c + big * 0.02],
                        radius=stroke / 2, fill=(255, 255, 255, 255))
    return finish(img, size)


def draw_info(size=48):
    """A blue disc with a white letter i."""
    img, d, big = canvas(size)
    disc(d, big, (41, 128, 205, 255), (24, 90, 160, 255))
    c = big / 2
    dot = big * 0.075
    d.ellipse([c - dot, big * 0.22, c + dot, big * 0.22 + 2 * dot], fill=(255, 255, 255, 255))
    bar = big * 0.065
    d.rounded_rectangle([c - bar, big * 0.42, c + bar, big * 0.78], radius=bar * 0.6,
                        fill=(255, 255, 255, 255))
    return finish(img, size)


def draw_create(size=48):
    """A green disc with a white plus."""
    img, d, big = canvas(size)
    disc(d, big, (46, 160, 67, 255), (30, 118, 48, 255))
    c = big / 2
    arm = big * 0.26
    t = big * 0.06
    white = (255, 255, 255, 255)
    d.rounded_rectangle([c - arm, c - t, c + arm, c + t], radius=t * 0.6, fill=white)
    d.rounded_rectangle([c - t, c - arm, c + t, c + arm], radius=t * 0.6, fill=white)
    return finish(img, size)


def draw_open(size=128):
    """An open manila folder with a sheet of paper inside."""
    img, d, big = canvas(size)
    back = (214, 150, 40, 255)
    edge = (170, 112, 20, 255)
    front = (247, 196, 80, 255)
    # Back panel with its tab.
    d.rounded_rectangle([big * 0.08, big * 0.24, big * 0.46, big * 0.36], radius=big * 0.03, fill=edge)
    d.rounded_rectangle([big * 0.08, big * 0.30, big * 0.92, big * 0.84], radius=big * 0.04, fill=edge)
    d.rounded_rectangle([big * 0.095, big * 0.315, big * 0.905, big * 0.825], radius=big * 0.035, fill=back)
    # A sheet sticking out.
    d.rectangle([big * 0.20, big * 0.22, big * 0.78, big * 0.62], fill=(160, 160, 160, 255))
    d.rectangle([big * 0.21, big * 0.23, big * 0.77, big * 0.62], fill=(250, 250, 250, 255))
    for i in range(4):
        y = big * (0.30 + 0.07 * i)
        d.rectangle([big * 0.27, y, big * 0.71, y + big * 0.018], fill=(170, 185, 205, 255))
    # Front flap, slanted like an opened folder.
    flap = [(big * 0.16, big * 0.46), (big * 0.98, big * 0.46), (big * 0.88, big * 0.84),
            (big * 0.06, big * 0.84)]
    d.polygon(flap, fill=edge)
    inner = [(big * 0.175, big * 0.475), (big * 0.955, big * 0.475), (big * 0.865, big * 0.825),
             (big * 0.085, big * 0.825)]
    d.polygon(inner, fill=front)
    return finish(img, size)


def draw_logo(size):
    """The application mark: a white wrench on a blue rounded square."""
    img, d, big = canvas(size)
    d.rounded_rectangle([big * 0.03, big * 0.03, big * 0.97, big * 0.97], radius=big * 0.2,
                        fill=(22, 84, 150, 255))
    d.rounded_rectangle([big * 0.06, big * 0.06, big * 0.94, big * 0.94], radius=big * 0.17,
                        fill=(38, 128, 214, 255))
    # Wrench drawn upright on its own layer, then turned 45 degrees.
    layer = Image.new("RGBA", (big, big), (0, 0, 0, 0))
    w = ImageDraw.Draw(layer)
    white = (255, 255, 255, 255)
    c = big / 2
    head = big * 0.17
    w.ellipse([c - head, big * 0.12, c + head, big * 0.12 + 2 * head], fill=white)
    jaw = big * 0.065
    w.rectangle([c - jaw, big * 0.08, c + jaw, big * 0.25], fill=(0, 0, 0, 0))
    shaft = big * 0.075
    w.rounded_rectangle([c - shaft, big * 0.36, c + shaft, big * 0.86], radius=shaft, fill=white)
    w.ellipse([c - shaft * 0.45, big * 0.74, c + shaft * 0.45, big * 0.74 + shaft * 0.9],
              fill=(0, 0, 0, 0))
    layer = layer.rotate(-45, resample=Image.BICUBIC, center=(c, c))
    img.alpha_composite(layer)
    return finish(img, size)


def png_bytes(image):
    buf = io.BytesIO()
    image.save(buf, format="PNG", optimize=True)
    return buf.getvalue()


def bmp_entry(image):
    """An ICO bitmap: BITMAPINFOHEADER (double height), BGRA rows bottom-up,
    then the 1-bit AND mask (set where fully transparent), rows padded to 32 bits."""
    w, h = image.size
    pixels = image.load()
    xor = bytearray()
    for y in range(h - 1, -1, -1):
        for x in range(w):
            r, g, b, a = pixels[x, y]
            xor += bytes((b, g, r, a))
    stride = ((w + 31) // 32) * 4
    mask = bytearray()
    for y in range(h - 1, -1, -1):
        row = bytearray(stride)
        for x in range(w):
            if pixels[x, y][3] == 0:
                row[x // 8] |= 0x80 >> (x % 8)
        mask += row
    header = struct.pack("<IiiHHIIiiII", 40, w, 2 * h, 1, 32, 0, len(xor) + len(mask), 0, 0, 0, 0)
    return header + bytes(xor) + bytes(mask)


def ico_bytes(images):
    entries = []
    for image in images:
        size = image.size[0]
        entries.append((size, png_bytes(image) if size == 256 else bmp_entry(image)))
    out = bytearray(struct.pack("<HHH", 0, 1, len(entries)))
    offset = 6 + 16 * len(entries)
    for size, data in entries:
        dim = 0 if size == 256 else size
        out += struct.pack("<BBBBHHII", dim, dim, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    for _, data in entries:
        out += data
    return bytes(out)


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)
    print("wrote %s (%d bytes)" % (os.path.relpath(path), len(data)))


def main():
    images = os.path.join(OUT, "images")
    os.makedirs(images, exist_ok=True)
    write(os.path.join(images, "exit.png"), png_bytes(draw_exit()))
    write(os.path.join(images, "info.png"), png_bytes(draw_info()))
    write(os.path.join(images, "create.png"), png_bytes(draw_create()))
    write(os.path.join(images, "open.png"), png_bytes(draw_open()))
    write(os.path.join(OUT, "kelvoy_app_logo.ico"), ico_bytes([draw_logo(s) for s in ICON_SIZES]))
    return 0


if __name__ == "__main__":
    sys.exit(main())
