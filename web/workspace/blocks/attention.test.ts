import { expect, it } from "vitest";

import { isAwaitingInput } from "./attention";

const menu = "\n❯ 1. Yes\n  2. Yes, and don't ask again\n  3. No, and tell Claude what to do";

// Each pattern with an output that must match and a near miss that must not.
it.each([
  ["Do you want to proceed?" + menu, "Do you want to proceed?" + "x".repeat(201)],
  ["Do you trust the files in this folder?\n", "Do you trust the file in this folder?"],
  ["Overwrite? (y/n) ", "Overwrite? (y/n) yes\ndone"],
  ["Delete branch? [y/N]: ", "[y/N] is the default\n"],
  ["Install? [Y/n] > ", "[Y/n] then more"],
  ["Press Enter to continue", "press any key to continue"],
  ["Waiting for your approval…", "waiting for your review"],
  ["Edit file?\n ❯ 1. Yes\n   2. No", "> 1. Yes"],
  ["Approve running ls? [y]es · [n]o · [a]lways this session ›", "Approve ls? [y]es"],
])("matches %j but not %j", (asking, notAsking) => {
  expect(isAwaitingInput(asking)).toBe(true);
  expect(isAwaitingInput(notAsking)).toBe(false);
});

it("reads only the last 600 characters", () => {
  expect(isAwaitingInput(`Press Enter to continue\n${"x".repeat(600)}`)).toBe(false);
});
