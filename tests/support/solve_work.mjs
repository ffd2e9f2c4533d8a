// Solves a drop's challenges with the page's own solver, for the drop's
// tests: prints the solution of each, a line each, or with --not the first
// number that does not solve it.
//   node solve_work.mjs [--not] CHALLENGE WORK [CHALLENGE WORK...]

import { WorkSolver, solves } from "../../deploy/www/work-solver.js";

const args = process.argv.slice(2);
const failing = args[0] === "--not";
const pairs = failing ? args.slice(1) : args;
for (let i = 0; i + 1 < pairs.length; i += 2) {
  const [challenge, work] = [pairs[i], Number(pairs[i + 1])];
  if (failing) {
    let n = 0;
    while (solves(challenge, work, String(n))) n++;
    console.log(n);
  } else {
    const solver = new WorkSolver(challenge, work);
    let solution = null;
    while (solution === null) solution = solver.step(100000);
    console.log(solution);
  }
}
