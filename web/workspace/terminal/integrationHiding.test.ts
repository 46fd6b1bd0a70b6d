import { describe, expect, it } from "vitest";

import { incompleteUtf8Tail } from "./integrationHiding";

describe("incompleteUtf8Tail", () => {
  const euro = [0xe2, 0x82, 0xac];
  it.each<[string, number[], number[]]>([
    ["ASCII", [0x61], []],
    ["a whole character", euro, []],
    ["its first byte", [0x61, 0xe2], [0xe2]],
    ["its first two bytes", [0xe2, 0x82], [0xe2, 0x82]],
    ["three of four", [0xf0, 0x9f, 0x98], [0xf0, 0x9f, 0x98]],
    ["only continuation bytes", [0x82, 0xac], []],
    ["nothing", [], []],
  ])("%s", (_, input, tail) => {
    expect([...incompleteUtf8Tail(new Uint8Array(input))]).toEqual(tail);
  });
});
