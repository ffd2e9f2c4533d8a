// Solves a drop's challenge with the page's own solver, for the drop's
// tests: prints the solution, or with --not the first number that does not
// solve it.
//   node solve_work.mjs [--not] CHALLENGE WORK

import { WorkSolver, solves } from "../../deploy/www/work-solver.js";

const args = process.argv.slice(2);
const failing = args[0] === "--not";
const [challenge, work] = failing ? args.slice(1) : args;
if (failing) {
  let n = 0;
  while (solves(challenge, Number(work), String(n))) n++;
  console.log(n);
} else {
  const solver = new WorkSolver(challenge, Number(work));
  let solution = null;
  while (solution === null) solution = solver.step(100000);
  console.log(solution);
}
