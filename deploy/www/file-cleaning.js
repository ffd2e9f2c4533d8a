// The files a visitor attaches, cleaned before they are encrypted where
// that can be done without touching what the file shows: JPEG, PNG and
// WebP pictures lose what they say about the camera, the place, the time
// and the person, their pixels copied byte for byte. Every other kind is
// sent as it is, and the page says beside it, in plain words, what it may
// still carry. A file is cleaned by what it holds, whatever its name says:
// a photo named "notes.pdf" is still cleaned. A picture of a kind cleaned
// here that cannot be read to its end is refused rather than sent as it
// is: a photo cut short still holds its EXIF, at its start. The work is
// one pass over the file and the memory one copy of it, whatever it holds.
// No DOM: a Worker can run it.

import { cleanJpeg, isJpeg } from "./jpeg-cleaning.js";
import { PictureFault } from "./picture-writer.js";
import { cleanPng, isPng } from "./png-cleaning.js";
import { cleanWebp, isWebp } from "./webp-cleaning.js";

export const CLEANED_PICTURE =
  "Cleaned: hidden details such as where and when it was taken, and which camera or phone took it, were " +
  "removed. The picture itself is unchanged, so what it shows can still tell who or where.";
export const OTHER_PICTURE =
  "Sent as it is: this kind of picture may hold hidden details, such as where and when it was taken, which " +
  "camera or phone took it, and who made it.";
export const PDF_FILE =
  "Sent as it is: a PDF may hold the name of whoever made it, and of the computer, program or company it " +
  "was made with, and when it was made and changed.";
export const OFFICE_DOCUMENT =
  "Sent as it is: a document like this may hold the name of whoever wrote or changed it, and of the " +
  "computer or company, with comments, earlier wording and when it was written.";
export const AUDIO_FILE =
  "Sent as it is: a recording may hold where and when it was made, the make of the phone or recorder, " +
  "and the name of whoever made it.";
export const VIDEO_FILE =
  "Sent as it is: a video may hold where and when it was filmed, and the make and serial number of the " +
  "camera or phone.";
export const PLAIN_TEXT_FILE = "Sent as it is: a plain text file holds nothing but the text you can read in it.";
export const ANY_FILE =
  "Sent as it is: this file may hold details you cannot see, such as the name of whoever made it, and of " +
  "the computer or company.";

export const DAMAGED_PICTURE =
  "This picture could not be read to its end (it may be damaged or cut short), so the hidden details it " +
  "may hold, such as where it was taken, could not be removed. It was not added.";
export const NOT_THE_PICTURE_NAMED =
  "This file's name says it is a picture, but it does not hold one this page can read, so the hidden " +
  "details it may hold could not be removed. It was not added.";

// Every kind of file, first match wins: the media types it covers (a type,
// or a prefix ending in "*"), and for the kinds cleaned here, how their
// content is recognised and cleaned.
export const FILE_KINDS = [
  { types: ["image/jpeg", "image/pjpeg"], reads: isJpeg, clean: cleanJpeg, note: CLEANED_PICTURE },
  { types: ["image/png", "image/apng"], reads: isPng, clean: cleanPng, note: CLEANED_PICTURE },
  { types: ["image/webp"], reads: isWebp, clean: cleanWebp, note: CLEANED_PICTURE },
  { types: ["image/*"], note: OTHER_PICTURE },
  { types: ["application/pdf"], note: PDF_FILE },
  {
    types: [
      "application/msword", "application/rtf", "text/rtf", "application/vnd.ms-*",
      "application/vnd.openxmlformats-officedocument.*", "application/vnd.oasis.opendocument.*",
      "application/vnd.apple.*", "application/x-iwork-*",
    ],
    note: OFFICE_DOCUMENT,
  },
  { types: ["audio/*"], note: AUDIO_FILE },
  { types: ["video/*"], note: VIDEO_FILE },
  { types: ["text/plain"], note: PLAIN_TEXT_FILE },
  { types: ["*"], note: ANY_FILE },
];

// A file the page will not send: the message is the sentence to show
// beside it.
export class FileRefusal extends Error {
  constructor(reason, cause) {
    super(reason, { cause });
    this.name = "FileRefusal";
  }
}

function covers(pattern, type) {
  return pattern.endsWith("*") ? type.startsWith(pattern.slice(0, -1)) : type === pattern;
}

// The row of FILE_KINDS for a media type as the browser gives it (File's
// `type`, which may be empty or carry parameters).
export function fileKind(mediaType) {
  const type = mediaType.split(";")[0].trim().toLowerCase();
  return FILE_KINDS.find((kind) => kind.types.some((pattern) => covers(pattern, type)));
}

// The file to send for `bytes` (a Uint8Array) of the given media type:
// { bytes, cleaned, note }, the bytes cleaned or the same bytes, and the
// sentence to show beside the file. Throws a FileRefusal for a picture of
// a kind cleaned here that cannot be cleaned.
export function cleanFile(bytes, mediaType = "") {
  const held = FILE_KINDS.find((kind) => kind.reads?.(bytes));
  if (held) {
    try {
      return { bytes: held.clean(bytes), cleaned: true, note: held.note };
    } catch (error) {
      if (error instanceof PictureFault) throw new FileRefusal(DAMAGED_PICTURE, error);
      throw error;
    }
  }
  const named = fileKind(mediaType);
  if (named.clean) throw new FileRefusal(NOT_THE_PICTURE_NAMED);
  return { bytes, cleaned: false, note: named.note };
}
