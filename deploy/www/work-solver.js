// The page's side of proof of work: a challenge from the drop
// ("WORK.EXPIRES.NONCE.MAC") is solved by a decimal number N, of 1 to 15
// digits, for which the first 6 bytes of SHA-256("CHALLENGE:N"), read
// big-endian, are below floor(2^48 / WORK): about WORK hashes on average.
// The drop (scrivlet-drop) checks it the same way.

import { WORK_SOLUTION_DIGITS } from "./contract.js";
import { PrefixHash } from "./sha256.js";

const TWO_TO_48 = 2 ** 48;
const MOST_SOLUTION = 10 ** WORK_SOLUTION_DIGITS - 1;
const SOLUTION_FORM = new RegExp(`^(0|[1-9]\\d{0,${WORK_SOLUTION_DIGITS - 1}})$`);

export function workTarget(work) {
  return Math.floor(TWO_TO_48 / work);
}

// The ASCII digits of `n`, into `digits`; returns their count.
function writeDigits(n, digits) {
  const text = String(n);
  for (let i = 0; i < text.length; i++) digits[i] = text.charCodeAt(i);
  return text.length;
}

// Tries counters from 0 on: step(count) tries up to `count` of them and
// returns the solution (a string) or null; `tried` counts the hashes.
export class WorkSolver {
  constructor(challenge, work) {
    this.hash = new PrefixHash(new TextEncoder().encode(`${challenge}:`));
    this.target = workTarget(work);
    this.next = 0;
    this.tried = 0;
    this.digits = new Uint8Array(16);
  }

  step(count) {
    for (let i = 0; i < count && this.next <= MOST_SOLUTION; i++) {
      const n = this.next++;
      this.tried++;
      const words = this.hash.hashWords(this.digits.subarray(0, writeDigits(n, this.digits)));
      const head = (words[0] >>> 0) * 65536 + (words[1] >>> 16);
      if (head < this.target) return String(n);
    }
    return null;
  }
}

// True when `solution` solves `challenge` for `work` hashes.
export function solves(challenge, work, solution) {
  if (!SOLUTION_FORM.test(solution)) return false;
  const solver = new WorkSolver(challenge, work);
  solver.next = Number(solution);
  return solver.step(1) === solution;
}

// What the page says while it works: the share of the expected work done,
// at most 99 % until it is found.
export function workProgress(tried, work) {
  return Math.min(99, Math.floor((100 * tried) / work));
}
