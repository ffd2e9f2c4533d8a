// A drop page's proof of work: asks the drop for a challenge, solves it in a
// Web Worker (work-worker.js) while the page says how far it got, and gives
// the fields to post with the message. A drop that asks for no work answers
// an empty challenge; the post then carries none.

import { WorkSolver, workProgress } from "./work-solver.js";

// What the page says while the browser works.
export function workingText(percent) {
  return `Your browser is doing a moment of work that keeps floods of messages out: ${percent}% done.`;
}

// The challenge the drop hands out, { challenge, work }; null when the drop
// cannot be reached or answers something else.
export async function askForChallenge(url) {
  try {
    const response = await fetch(url, {
      method: "POST",
      headers: { "Content-Type": "application/x-www-form-urlencoded", Accept: "application/json" },
      body: "challenge=new",
      cache: "no-store",
      credentials: "same-origin",
    });
    const answer = await response.json();
    if (typeof answer.challenge !== "string" || !Number.isSafeInteger(answer.work)) return null;
    return answer;
  } catch {
    return null;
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

// The fields that prove the work, [] when the drop asks for none; null when
// no challenge could be had. `say` tells the visitor how far it got.
export async function workFields(url, say) {
  const asked = await askForChallenge(url);
  if (asked === null) return null;
  if (asked.challenge === "") return [];
  say(workingText(0));
  const solution = await solveChallenge(asked.challenge, asked.work, (percent) => say(workingText(percent)));
  return [["challenge", asked.challenge], ["work", solution]];
}
