// A second the drop stored something, said in words for the visitor: in
// their own time zone, as this browser knows it, and in UTC beside it, for
// the drop's own pages and the recipient speak in UTC.

const MONTHS = ["January", "February", "March", "April", "May", "June", "July", "August", "September", "October",
  "November", "December"];

const pad = (value) => String(value).padStart(2, "0");

// { day: "18 December 2026", time: "05:45" } of `date`, local or in UTC.
function dayAndTime(date, utc) {
  const [year, month, day, hours, minutes] = utc
    ? [date.getUTCFullYear(), date.getUTCMonth(), date.getUTCDate(), date.getUTCHours(), date.getUTCMinutes()]
    : [date.getFullYear(), date.getMonth(), date.getDate(), date.getHours(), date.getMinutes()];
  return { day: `${day} ${MONTHS[month]} ${year}`, time: `${pad(hours)}:${pad(minutes)}` };
}

// "Stored on 18 December 2026 at 06:45 your time (05:45 UTC)."; the UTC
// date is named too when it is another day.
export function storedInWords(seconds) {
  const date = new Date(seconds * 1000);
  const local = dayAndTime(date, false);
  const utc = dayAndTime(date, true);
  const inUtc = utc.day === local.day ? `${utc.time} UTC` : `${utc.day} at ${utc.time} UTC`;
  return `Stored on ${local.day} at ${local.time} your time (${inUtc}).`;
}
