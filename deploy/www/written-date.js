// The date a message was written: its date stamp "dt=<seconds>," read as
// the opener reads it, and shown as the opener shows it
// (YYYY-MM-DDTHH:MM:SSZ, UTC). Seconds are BigInts: a stamp may hold any
// value up to 2^63 - 1.

import { DATE_STAMP_END, DATE_STAMP_PREFIX } from "./contract.js";

const MOST_DIGITS = 19;
const LARGEST = 2n ** 63n - 1n;

// The seconds of a stamp (bytes), or null when it is not one.
export function parseDateStamp(stamp) {
  const text = String.fromCharCode(...stamp);
  if (text.length < DATE_STAMP_PREFIX.length + 2 || !text.startsWith(DATE_STAMP_PREFIX)) return null;
  if (!text.endsWith(DATE_STAMP_END)) return null;
  const digits = text.slice(DATE_STAMP_PREFIX.length, -1);
  if (digits.length > MOST_DIGITS || !/^[0-9]*$/.test(digits)) return null;
  const seconds = BigInt(digits);
  return seconds > LARGEST ? null : seconds;
}

const pad = (value, width) => value.toString().padStart(width, "0");

// Days since 1970-01-01 to the proleptic Gregorian calendar, in 400-year
// eras that begin on 1 March.
function civilFromDays(days) {
  days += 719468n;
  const era = days / 146097n;
  const dayOfEra = days - era * 146097n;
  const yearOfEra = (dayOfEra - dayOfEra / 1460n + dayOfEra / 36524n - dayOfEra / 146096n) / 365n;
  const dayOfYear = dayOfEra - (365n * yearOfEra + yearOfEra / 4n - yearOfEra / 100n);
  const monthIndex = (5n * dayOfYear + 2n) / 153n;
  const day = dayOfYear - (153n * monthIndex + 2n) / 5n + 1n;
  const month = monthIndex < 10n ? monthIndex + 3n : monthIndex - 9n;
  const year = yearOfEra + era * 400n + (month <= 2n ? 1n : 0n);
  return { year, month, day };
}

// The seconds (not negative) as the opener writes a date.
export function formatUtc(seconds) {
  const { year, month, day } = civilFromDays(seconds / 86400n);
  const ofDay = Number(seconds % 86400n);
  return `${pad(year, 4)}-${pad(month, 2)}-${pad(day, 2)}T${pad(Math.floor(ofDay / 3600), 2)}:` +
    `${pad(Math.floor(ofDay / 60) % 60, 2)}:${pad(ofDay % 60, 2)}Z`;
}

// The date as the opener writes it (2026-12-17T09:30:00Z), in words.
export function writtenInWords(written) {
  return written.replace("T", " at ").replace("Z", " UTC");
}
