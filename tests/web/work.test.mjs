// The page's proof of work under node's test runner: its SHA-256 against
// node's own (OpenSSL's), its solutions checked with node's hash, and its
// reading of the drop's answers to a request for a challenge.
//   node --test tests/web/work.test.mjs

import { describe, test } from "node:test";
import assert from "node:assert/strict";
import { createHash, randomBytes } from "node:crypto";

import { sha256, PrefixHash } from "../../deploy/www/sha256.js";
import { WorkSolver, solves, workTarget, workProgress } from "../../deploy/www/work-solver.js";
import { readChallenge, solveChallenge, workingText } from "../../deploy/www/drop-work.js";
import { dropBody } from "../../deploy/www/drop-answer.js";

const nodeSha256 = (bytes) => createHash("sha256").update(bytes).digest();
const CHALLENGE = "4096.1797545412.0123456789abcdef0123456789abcdef." + "ab".repeat(32);

// The first 6 bytes of SHA-256("CHALLENGE:N") as a number, by node's hash.
const headOf = (challenge, n) => nodeSha256(Buffer.from(`${challenge}:${n}`)).readUIntBE(0, 6);

describe("SHA-256", () => {
  test("agrees with node's for every length across three blocks", () => {
    for (let length = 0; length <= 200; length++) {
      const bytes = randomBytes(length);
      assert.deepEqual(Buffer.from(sha256(bytes)), nodeSha256(bytes), `length ${length}`);
    }
  });

  test("a prefix's hash serves many tails", () => {
    const prefix = randomBytes(130);
    const hash = new PrefixHash(prefix);
    for (const tail of [randomBytes(0), randomBytes(5), randomBytes(70)]) {
      const words = hash.hashWords(tail);
      const digest = Buffer.alloc(32);
      words.forEach((word, i) => digest.writeInt32BE(word, 4 * i));
      assert.deepEqual(digest, nodeSha256(Buffer.concat([prefix, tail])));
    }
  });
});

describe("the solver", () => {
  test("finds the first number whose hash is under the target", () => {
    const solver = new WorkSolver(CHALLENGE, 4096);
    let solution = null;
    while (solution === null) solution = solver.step(1000);
    const target = workTarget(4096);
    assert.equal(target, Math.floor(2 ** 48 / 4096));
    assert.ok(headOf(CHALLENGE, solution) < target);
    for (let n = 0; n < Number(solution); n++) assert.ok(headOf(CHALLENGE, n) >= target, `${n}`);
    assert.equal(solver.tried, Number(solution) + 1);
    assert.equal(solves(CHALLENGE, 4096, solution), true);
  });

  test("a solution is read strictly", () => {
    for (const [solution, work, expected] of [
      ["0", 1, true], ["999999999999999", 1, true], ["1000000000000000", 1, false], ["01", 1, false],
      ["", 1, false], ["-1", 1, false], ["1e3", 1, false], [" 1", 1, false],
    ]) {
      assert.equal(solves(CHALLENGE, work, solution), expected, solution);
    }
  });

  test("solves without a worker too, saying how far it got", async () => {
    const said = [];
    const solution = await solveChallenge(CHALLENGE.replace(/^4096/, "65536"), 65536, (p) => said.push(p));
    assert.ok(headOf(CHALLENGE.replace(/^4096/, "65536"), solution) < workTarget(65536));
    assert.ok(said.every((p, i) => p >= 0 && p <= 99 && (i === 0 || p >= said[i - 1])));
  });

  test("progress is the share of the expected work, under 100 until found", () => {
    assert.deepEqual([0, 500, 999, 1000, 5000].map((t) => workProgress(t, 1000)), [0, 50, 99, 99, 99]);
    assert.equal(workingText(40),
      "Your browser is doing a moment of work that keeps floods of messages out: 40% done.");
  });
});

describe("the drop's answers", () => {
  test("a challenge, none, or the drop's refusal", () => {
    assert.deepEqual(readChallenge(200, `{"challenge":"${CHALLENGE}","work":4096}\n`),
      { challenge: CHALLENGE, work: 4096 });
    assert.deepEqual(readChallenge(200, '{"challenge":"","work":0}\n'), { challenge: "", work: 0 });
    const full = "Too many messages have been sent here in the last hour.";
    assert.deepEqual(readChallenge(429, `{"sent":false,"text":"${full}"}\n`, "600"), {
      refusal: { sent: false, report: full,
        hint: "Nothing was delivered; what you typed is still here. Try again in 10 minutes." },
    });
    for (const [status, text] of [[200, "<html>"], [200, '{"challenge":1,"work":1}'],
      [200, '{"challenge":"x","work":-1}'], [200, '{"challenge":"x","work":1.5}'], [502, ""]]) {
      assert.equal(readChallenge(status, text).refusal.sent, false, text);
    }
  });

  test("the work's fields go before the message", () => {
    assert.equal(dropBody("message", "a+b", [["challenge", CHALLENGE], ["work", "12"]]),
      `challenge=${CHALLENGE}&work=12&message=a%2Bb`);
    assert.equal(dropBody("message", "a+b"), "message=a%2Bb");
    assert.equal(dropBody("data", "a b", [["challenge", "c"], ["work", "1"]]), "challenge=c&work=1&data=a+b");
  });
});
