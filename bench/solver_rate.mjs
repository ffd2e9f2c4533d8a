// The page's solver's hashes per second on one core under node, whose
// engine is Chromium's: what a writer's browser does.
//   node solver_rate.mjs SECONDS

import { WorkSolver } from "../deploy/www/work-solver.js";

const seconds = Number(process.argv[2] ?? 5);
const challenge = `700000.1797545412.${"0".repeat(32)}.${"a".repeat(64)}`;
const solver = new WorkSolver(challenge, 2 ** 48);
const start = performance.now();
while (performance.now() - start < seconds * 1000) solver.step(100000);
console.log(Math.round(solver.tried / ((performance.now() - start) / 1000)));
