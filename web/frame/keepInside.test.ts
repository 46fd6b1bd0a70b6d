import { describe, expect, it } from "vitest";

import { keepInside } from "./keepInside";

const viewport = { width: 1000, height: 600 };

describe("keepInside", () => {
  it.each([
    ["inside already", { left: 100, top: 50, width: 200, height: 100 }, 0, 0],
    ["exactly at the margins", { left: 8, top: 8, width: 984, height: 584 }, 0, 0],
    ["past the right and bottom", { left: 900, top: 550, width: 200, height: 100 }, -108, -58],
    ["past the left and top edges", { left: -40, top: -5, width: 200, height: 100 }, 48, 13],
    ["one pixel inside the right margin", { left: 793, top: 8, width: 200, height: 10 }, -1, 0],
    // Too big to fit: the start edge wins, so the top-left of the content stays reachable.
    ["bigger than the window", { left: 300, top: 200, width: 1200, height: 900 }, -292, -192],
    ["bigger and off to the top left", { left: -50, top: -50, width: 1200, height: 900 }, 58, 58],
  ])("%s", (_name, rect, dx, dy) => {
    expect(keepInside(rect, viewport, 8)).toEqual({ dx, dy });
  });
});
