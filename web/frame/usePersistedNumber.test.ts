import { describe, expect, it } from "vitest";

import { FILES_WIDTH, RAIL_WIDTH, readPersistedNumber } from "./usePersistedNumber";

describe("readPersistedNumber", () => {
  it.each([
    ["rail", RAIL_WIDTH, "9999", 720],
    ["rail", RAIL_WIDTH, "abc", 384],
    ["rail", RAIL_WIDTH, "250.6", 251],
    ["rail", RAIL_WIDTH, "", 384],
    ["rail", RAIL_WIDTH, "   ", 384],
    ["rail", RAIL_WIDTH, null, 384],
    ["rail", RAIL_WIDTH, "Infinity", 384],
    ["rail", RAIL_WIDTH, "-30", 240],
    ["files", FILES_WIDTH, " 300 ", 300],
    ["files", FILES_WIDTH, "1e2", 140],
    ["files", FILES_WIDTH, "abc", 224],
  ])("%s width from %j is %d", (_name, range, text, expected) => {
    expect(readPersistedNumber(text, range.initial, range.min, range.max)).toBe(expected);
  });

  it("clamps a default that lies outside the range", () => {
    expect(readPersistedNumber(null, 5, 10, 20)).toBe(10);
  });
});
