#!/usr/bin/python3
"""Writes pictures that say who took them, where and with what, for the
page's cleaning to clean: Pillow draws the pixels, exiftool writes the tags
as cameras, phones and editors do.
    tagged_pictures.py FOLDER
prints the planted words (PLANTED) as a JSON list. Each tagged picture holds a GPS position, a camera's make, model and
serial number, an artist and a creator, and the words of PLANTED in its
tags; JPEGs have a comment, IPTC and an EXIF thumbnail besides, PNGs text
chunks; animated.png and animated.webp have three frames. jfif.jpg carries
thumbnails in JFIF and JFXX segments instead, and simple.webp nothing at
all."""

import io
import json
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


def segment(code, payload):
    return bytes([0xFF, code]) + (len(payload) + 2).to_bytes(2, "big") + payload


# JFIF's own thumbnail (4 by 1 pixels, whose bytes spell a name) and the
# thumbnail of its JFXX extension, in place of Pillow's JFIF segment.
def jfif_thumbnails(path):
    picture = io.BytesIO()
    noise("RGB", (20, 10), 12).save(picture, "JPEG", quality=85)
    plain = picture.getvalue()
    assert plain[2:4] == b"\xff\xe0"
    after_jfif = 4 + int.from_bytes(plain[4:6], "big")
    pixels = PERSON.encode().ljust(12, b".")
    jfif = segment(0xE0, b"JFIF\x00\x01\x02\x01\x00\x48\x00\x48\x04\x01" + pixels)
    jfxx = segment(0xE0, b"JFXX\x00\x13\x04\x01" + pixels)
    with open(path, "wb") as out:
        out.write(plain[:2] + jfif + jfxx + plain[after_jfif:])


# Adobe's segment in place of JFIF, saying that the three channels are red,
# green and blue: without it they decode as luma and chroma, other colours.
def adobe_rgb(path):
    picture = io.BytesIO()
    noise("RGB", (20, 20), 13).save(picture, "JPEG", quality=85)
    plain = picture.getvalue()
    after_jfif = 4 + int.from_bytes(plain[4:6], "big")
    adobe = segment(0xEE, b"Adobe\x00\x64\x00\x00\x00\x00\x00")
    with open(path, "wb") as out:
        out.write(plain[:2] + adobe + plain[after_jfif:])


# Each picture drawn, with the tags exiftool then writes into it.
def draw(folder):
    noise("RGB", (16, 12), 9).save(f"{folder}/thumbnail.jpg")
    jpeg_tags = CAMERA_TAGS + [f"-Comment={COMMENT}", f"-IPTC:By-line={PERSON}",
                               f"-ThumbnailImage<={folder}/thumbnail.jpg"]
    noise("RGB", (64, 48), 1).save(f"{folder}/photo.jpg", quality=90, icc_profile=srgb_profile())
    noise("RGB", (40, 40), 2).save(f"{folder}/progressive.jpg", quality=80, progressive=True)
    noise("RGB", (33, 17), 3).save(f"{folder}/upright.jpg", quality=75)
    noise("CMYK", (24, 24), 4).save(f"{folder}/cmyk.jpg", quality=85)
    adobe_rgb(f"{folder}/adobe-rgb.jpg")
    noise("L", (30, 20), 5).save(f"{folder}/grey.jpg", quality=85)
    jfif_thumbnails(f"{folder}/jfif.jpg")

    texts = PngImagePlugin.PngInfo()
    texts.add_text("Author", PERSON)
    texts.add_text("Comment", COMMENT, zip=True)
    texts.add_itxt("Description", f"Taken at {PLACE}", lang="en", tkey="Description")
    noise("RGBA", (50, 30), 6).save(f"{folder}/photo.png", pnginfo=texts, icc_profile=srgb_profile())
    palette = noise("RGB", (20, 20), 7).convert("P", palette=Image.ADAPTIVE, colors=16)
    palette.save(f"{folder}/palette.png", pnginfo=texts, transparency=3)

    noise("RGB", (40, 30), 8).save(f"{folder}/lossless.webp", lossless=True, icc_profile=srgb_profile())
    noise("RGBA", (36, 20), 10).save(f"{folder}/alpha.webp", quality=80)
    noise("RGB", (24, 24), 11).save(f"{folder}/simple.webp", quality=70)
    frames = [noise("RGBA", (16, 16), seed) for seed in (14, 15, 16)]
    frames[0].save(f"{folder}/animated.webp", save_all=True, append_images=frames[1:], duration=100, lossless=True)
    frames[0].save(f"{folder}/animated.png", save_all=True, append_images=frames[1:], duration=100, pnginfo=texts)
    return {
        "photo.jpg": ["-Orientation#=6", *jpeg_tags],
        "progressive.jpg": ["-Orientation#=8", *jpeg_tags],
        "upright.jpg": ["-Orientation#=1", *jpeg_tags],
        "cmyk.jpg": jpeg_tags,
        "adobe-rgb.jpg": ["-Orientation#=5", *jpeg_tags],
        "grey.jpg": ["-Orientation#=2", *jpeg_tags],
        "photo.png": ["-Orientation#=3", "-PNG:ModifyDate=2026:03:04 05:06:07", *CAMERA_TAGS],
        "palette.png": CAMERA_TAGS,
        "lossless.webp": ["-Orientation#=6", *CAMERA_TAGS],
        "alpha.webp": CAMERA_TAGS,
        "animated.webp": ["-Orientation#=7", *CAMERA_TAGS],
        "animated.png": CAMERA_TAGS,
    }


# One exiftool for every picture: it takes a moment to start.
def tag(folder, tags):
    arguments = []
    for name, picture_tags in tags.items():
        arguments += [*picture_tags, f"{folder}/{name}", "-execute"]
    subprocess.run(["exiftool", *arguments, "-common_args", "-q", "-q", "-overwrite_original"], check=True)


if __name__ == "__main__":
    out = sys.argv[1]
    tag(out, draw(out))
    # What phones put after the picture's end: a preview with its own EXIF.
    with open(f"{out}/photo.jpg", "ab") as photo:
        photo.write(b"\xff\xd8" + segment(0xE1, b"Exif\x00\x00" + PERSON.encode()) + b"\xff\xd9")
    print(json.dumps(PLANTED))
