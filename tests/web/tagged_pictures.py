#!/usr/bin/python3
"""Writes pictures that say who took them, where and with what, for the
page's cleaning to clean: Pillow draws the pixels, exiftool writes the tags
as cameras, phones and editors do.
    tagged_pictures.py FOLDER
Each picture holds a GPS position, a camera's make, model and serial
number, an artist and a creator, and carries the words of PLANTED in its
tags; FOLDER/<name> for each name in PICTURES."""

import io
import random
import subprocess
import sys

from PIL import Image, ImageCms, PngImagePlugin

PLANTED = ["Jane Source", "CAM-20417-SN", "Secret Comment", "Canonical Camera", "Hidden Valley"]
PERSON, SERIAL, COMMENT, MAKE, PLACE = PLANTED

CAMERA_TAGS = [
    "-GPSLatitude=48.8584", "-GPSLatitudeRef=N", "-GPSLongitude=2.2945", "-GPSLongitudeRef=E",
    f"-SerialNumber={SERIAL}", f"-Artist={PERSON}", f"-Make={MAKE}", "-Model=EOS 1",
    "-DateTimeOriginal=2026:03:04 05:06:07", f"-XMP:Creator={PERSON}", f"-XMP:Location={PLACE}",
]


def noise(mode, size, seed):
    rng = random.Random(seed)
    image = Image.new("RGB", size)
    image.putdata([tuple(rng.randrange(256) for _ in range(3)) for _ in range(size[0] * size[1])])
    return image.convert(mode) if mode != "RGB" else image


def srgb_profile():
    return ImageCms.ImageCmsProfile(ImageCms.createProfile("sRGB")).tobytes()


def tag(path, *tags):
    subprocess.run(["exiftool", "-q", "-q", "-overwrite_original", *tags, path], check=True)


def thumbnail(folder):
    path = f"{folder}/thumbnail.jpg"
    noise("RGB", (16, 12), 9).save(path)
    return path


def jpegs(folder):
    thumb = thumbnail(folder)
    jpeg_tags = CAMERA_TAGS + [f"-Comment={COMMENT}", f"-IPTC:By-line={PERSON}", f"-ThumbnailImage<={thumb}"]
    noise("RGB", (64, 48), 1).save(f"{folder}/photo.jpg", quality=90, icc_profile=srgb_profile())
    tag(f"{folder}/photo.jpg", "-Orientation#=6", *jpeg_tags)
    # What phones put after the picture's end: a preview with its own EXIF.
    with open(f"{folder}/photo.jpg", "ab") as photo:
        photo.write(b"\xff\xd8\xff\xe1\x00\x18Exif\x00\x00" + PERSON.encode() + b"\x00\x00\x00\xff\xd9")
    noise("RGB", (40, 40), 2).save(f"{folder}/progressive.jpg", quality=80, progressive=True)
    tag(f"{folder}/progressive.jpg", "-Orientation#=8", *jpeg_tags)
    noise("RGB", (33, 17), 3).save(f"{folder}/upright.jpg", quality=75)
    tag(f"{folder}/upright.jpg", "-Orientation#=1", *jpeg_tags)
    # Adobe's segment says the channels are inverted CMYK: without it they
    # decode as other colours.
    noise("CMYK", (24, 24), 4).save(f"{folder}/cmyk.jpg", quality=85)
    tag(f"{folder}/cmyk.jpg", *jpeg_tags)
    noise("L", (30, 20), 5).save(f"{folder}/grey.jpg", quality=85)
    tag(f"{folder}/grey.jpg", "-Orientation#=2", *jpeg_tags)


def pngs(folder):
    texts = PngImagePlugin.PngInfo()
    texts.add_text("Author", PERSON)
    texts.add_text("Comment", COMMENT, zip=True)
    texts.add_itxt("Description", f"Taken at {PLACE}", lang="en", tkey="Description")
    noise("RGBA", (50, 30), 6).save(f"{folder}/photo.png", pnginfo=texts, icc_profile=srgb_profile())
    tag(f"{folder}/photo.png", "-Orientation#=3", "-PNG:ModifyDate=2026:03:04 05:06:07", *CAMERA_TAGS)
    palette = noise("RGB", (20, 20), 7).convert("P", palette=Image.ADAPTIVE, colors=16)
    palette.save(f"{folder}/palette.png", pnginfo=texts, transparency=3)
    tag(f"{folder}/palette.png", *CAMERA_TAGS)


def webps(folder):
    noise("RGB", (40, 30), 8).save(f"{folder}/lossless.webp", lossless=True, icc_profile=srgb_profile())
    tag(f"{folder}/lossless.webp", "-Orientation#=6", *CAMERA_TAGS)
    noise("RGBA", (36, 20), 10).save(f"{folder}/alpha.webp", quality=80)
    tag(f"{folder}/alpha.webp", *CAMERA_TAGS)
    noise("RGB", (24, 24), 11).save(f"{folder}/simple.webp", quality=70)


PICTURES = ["photo.jpg", "progressive.jpg", "upright.jpg", "cmyk.jpg", "grey.jpg", "photo.png", "palette.png",
            "lossless.webp", "alpha.webp", "simple.webp"]

if __name__ == "__main__":
    out = sys.argv[1]
    jpegs(out)
    pngs(out)
    webps(out)
