// The proof of work in a Web Worker, so that the page stays responsive:
// given { challenge, work } it reports { tried } every so often and then
// { tried, solution }.

import { WorkSolver } from "./work-solver.js";

const CHUNK = 20000;

self.onmessage = ({ data: { challenge, work } }) => {
  const solver = new WorkSolver(challenge, work);
  for (;;) {
    const solution = solver.step(CHUNK);
    if (solution !== null) {
      self.postMessage({ tried: solver.tried, solution });
      return;
    }
    self.postMessage({ tried: solver.tried });
  }
};
