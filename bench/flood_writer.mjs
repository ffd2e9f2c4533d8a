// One writer during a flood, as the drop page sends: asks for a challenge,
// solves it with the page's own solver and posts a message with it. Prints
// the work asked, the status of the post and the seconds it took; a
// challenge over MOST_WORK hashes is not solved (the wait is then the
// work over the page's rate, bench/solver_rate.mjs).
//   node flood_writer.mjs URL MESSAGE_FILE MOST_WORK

import { readFileSync } from "node:fs";
import { readChallenge } from "../deploy/www/drop-work.js";
import { dropBody } from "../deploy/www/drop-answer.js";
import { WorkSolver } from "../deploy/www/work-solver.js";

const [url, messageFile, mostWork] = process.argv.slice(2);
const post = (body) => fetch(url, { method: "POST", body,
  headers: { "Content-Type": "application/x-www-form-urlencoded", Accept: "application/json" } });
const start = performance.now();
const response = await post("challenge=new");
const asked = readChallenge(response.status, await response.text());
if (asked.refusal) {
  console.log(`work - status ${response.status} seconds 0`);
} else if (asked.work > Number(mostWork)) {
  console.log(`work ${asked.work} status unsolved seconds -`);
} else {
  const solver = new WorkSolver(asked.challenge, asked.work);
  let solution = null;
  while (solution === null) solution = solver.step(100000);
  const sent = await post(dropBody("message", readFileSync(messageFile, "ascii"),
    [["challenge", asked.challenge], ["work", solution]]));
  console.log(`work ${asked.work} status ${sent.status} seconds ${((performance.now() - start) / 1000).toFixed(2)}`);
}
