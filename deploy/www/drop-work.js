// A drop page's proof of work: asks the drop for a challenge, solves it in a
// Web Worker (work-worker.js) while the page shows how far it got, and gives
// the fields to post with the message. A drop that asks for no work answers
// an empty challenge; the post then carries none. The page's status line,
// which screen readers announce, says once that the work started; the
// progress bar (work-progress.js) follows it percent by percent.

import { readDropAnswer, UNREACHABLE } from "./drop-answer.js";
import { WorkSolver, workProgress } from "./work-solver.js";

// What the page says, once, when the browser starts its work.
export const WORK_STARTED =
  "Your browser is doing a moment of work that keeps floods of messages out. Your message is sent once it is done.";

// The words beside the progress bar while the browser works.
export function workingText(percent) {
  return `Your browser is doing a moment of work that keeps floods of messages out: ${percent}% done.`;
}

// The drop's answer to a request for a challenge: { challenge, work }, or
// { refusal } (as readDropAnswer reads it) when it hands out none.
export function readChallenge(status, text, retryAfter = null) {
  let answer = null;
  try {
    answer = JSON.parse(text);
  } catch {
    // not a challenge
  }
  if (status === 200 && answer && typeof answer.challenge === "string" && Number.isSafeInteger(answer.work) &&
      answer.work >= 0) {
    return { challenge: answer.challenge, work: answer.work };
  }
  return { refusal: readDropAnswer(status, text, retryAfter) };
}

export async function askForChallenge(url) {
  try {
    const response = await fetch(url, {
      method: "POST",
      headers: { "Content-Type": "application/x-www-form-urlencoded", Accept: "application/json" },
      body: "challenge=new",
      cache: "no-store",
      credentials: "same-origin",
    });
    return readChallenge(response.status, await response.text(), response.headers.get("Retry-After"));
  } catch {
    return { refusal: UNREACHABLE };
  }
}

// Without workers (or where one cannot start) the page works in turns.
async function solveHere(challenge, work, progress) {
  const solver = new WorkSolver(challenge, work);
  for (;;) {
    const solution = solver.step(20000);
    if (solution !== null) return solution;
    progress(workProgress(solver.tried, work));
    await new Promise((resolve) => setTimeout(resolve, 0));
  }
}

function solveInWorker(challenge, work, progress) {
  return new Promise((resolve, reject) => {
    const worker = new Worker(new URL("./work-worker.js", import.meta.url), { type: "module" });
    worker.onmessage = ({ data }) => {
      if (data.solution === undefined) return progress(workProgress(data.tried, work));
      worker.terminate();
      resolve(data.solution);
    };
    worker.onerror = (event) => {
      event.preventDefault();
      worker.terminate();
      reject(new Error("worker"));
    };
    worker.postMessage({ challenge, work });
  });
}

// The solution of `challenge`; `progress(percent)` hears how far it got.
export async function solveChallenge(challenge, work, progress) {
  if (typeof Worker === "function") {
    try {
      return await solveInWorker(challenge, work, progress);
    } catch {
      // a worker that cannot start: the page works itself
    }
  }
  return solveHere(challenge, work, progress);
}

// { fields } that prove the work ([] when the drop asks for none), or the
// drop's { refusal }. `say` tells the visitor once that the work started;
// `progress(percent)` hears how far it got, and `progress(null)` that it
// is over.
export async function workFields(url, say, progress = () => {}) {
  const asked = await askForChallenge(url);
  if (asked.refusal) return asked;
  if (asked.challenge === "") return { fields: [] };
  say(WORK_STARTED);
  progress(0);
  try {
    const solution = await solveChallenge(asked.challenge, asked.work, progress);
    return { fields: [["challenge", asked.challenge], ["work", solution]] };
  } finally {
    progress(null);
  }
}
