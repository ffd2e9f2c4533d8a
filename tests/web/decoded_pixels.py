#!/usr/bin/python3
"""What Pillow decodes of each picture named, a line each: its mode, size,
number of frames and the SHA-256 of its pixels, frame by frame.
    decoded_pixels.py FILE..."""

import hashlib
import sys

from PIL import Image, ImageSequence

for path in sys.argv[1:]:
    with Image.open(path) as image:
        digest = hashlib.sha256()
        frames = 0
        for frame in ImageSequence.Iterator(image):
            digest.update(frame.tobytes())
            frames += 1
        print(f"{image.mode} {image.size[0]}x{image.size[1]} {frames} {digest.hexdigest()}")
