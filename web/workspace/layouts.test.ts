import { describe, expect, it } from "vitest";

import {
  LAYOUTS,
  layoutById,
  nextLargerLayout,
  padPanes,
  smallestLayoutFor,
} from "./layouts";
import { ids, plainPanes } from "./testFixtures";

describe("layout table", () => {
  it("lists nine layouts smallest first, each grid holding its panes", () => {
    expect(LAYOUTS.map((l) => `${l.id}:${l.panes}:${l.columns}x${l.rows}`)).toEqual([
      "single:1:1x1",
      "split:2:2x1",
      "quad:4:2x2",
      "six:6:3x2",
      "eight:8:4x2",
      "ten:10:5x2",
      "twelve:12:4x3",
      "fourteen:14:7x2",
      "sixteen:16:4x4",
    ]);
  });

  it.each([
    ["quad", "quad"],
    ["nine", "single"],
    [undefined, "single"],
    [42, "single"],
  ])("layoutById(%s) is %s", (id, expected) => {
    expect(layoutById(id).id).toBe(expected);
  });

  it.each([
    ["single", "split"],
    ["quad", "six"],
    ["twelve", "fourteen"],
    ["sixteen", null],
    ["nine", "split"],
  ])("the next larger layout after %s is %s", (id, expected) => {
    expect(nextLargerLayout(id)?.id ?? null).toBe(expected);
  });

  it.each([
    [0, "single"],
    [1, "single"],
    [3, "quad"],
    [2, "split"],
    [13, "fourteen"],
    [16, "sixteen"],
    [17, "sixteen"],
  ])("%i panes fit best in %s", (count, expected) => {
    expect(smallestLayoutFor(count).id).toBe(expected);
  });
});

describe("padPanes", () => {
  it("cuts to the first panes, or appends fresh panes in the folder", () => {
    const four = plainPanes(4);
    expect(ids(padPanes(four, 2))).toEqual(["p1", "p2"]);
    const grown = padPanes(four.slice(0, 1), 3, "/work");
    expect(grown[0]).toBe(four[0]);
    expect(grown.slice(1).map((p) => p.cwd)).toEqual(["/work", "/work"]);
    expect(new Set(ids(grown)).size).toBe(3);
    expect(grown[1]?.id).toMatch(/^pane-[0-9a-z]+-\d+$/);
    expect("cwd" in (padPanes([], 1)[0] ?? {})).toBe(false);
  });
});
