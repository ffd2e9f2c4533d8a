// The cleaned copy of a picture, written in one pass into one buffer
// allocated up front: the kept parts of the original are copied byte for
// byte, so the work and memory grow with the file's size and no more.

// The most a cleaner adds that the original did not hold: the segment or
// chunk that keeps the picture's orientation, which may be a little longer
// than the metadata it replaces.
const MOST_ADDED = 64;
// Below this many bytes a plain loop copies faster than a subarray.
const SHORT_COPY = 32;

// A fault in a picture's structure: its cleaner cannot tell metadata from
// the picture, so the picture is not cleaned. The message is for tests and
// the console; the visitor reads the page's own sentence.
export class PictureFault extends Error {
  constructor(detail) {
    super(detail);
    this.name = "PictureFault";
  }
}

export class PictureWriter {
  // A writer for the cleaned copy of `original` (a Uint8Array).
  constructor(original) {
    this.buffer = new Uint8Array(original.length + MOST_ADDED);
    this.length = 0;
  }

  // Copies source[from, to).
  copy(source, from, to) {
    if (this.length + (to - from) > this.buffer.length) throw new RangeError("a cleaned picture outgrew its buffer");
    if (to - from < SHORT_COPY) {
      for (let i = from; i < to; i++) this.buffer[this.length++] = source[i];
      return;
    }
    this.buffer.set(source.subarray(from, to), this.length);
    this.length += to - from;
  }

  write(bytes) {
    this.copy(bytes, 0, bytes.length);
  }

  // The bytes written so far.
  written() {
    return this.buffer.subarray(0, this.length);
  }
}
