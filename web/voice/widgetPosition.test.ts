// @vitest-environment happy-dom
import { beforeEach, describe, expect, it } from "vitest";

import { barHeights } from "./levelMeter";
import { WIDGET_POSITION_KEY, clampWidgetPosition, loadWidgetPosition, saveWidgetPosition } from "./widgetPosition";

beforeEach(() => localStorage.clear());

describe("the widget position", () => {
  it.each([
    [{ x: 5_000, y: 100 }, { x: 1_144, y: 100 }],
    [{ x: -20, y: -5 }, { x: 0, y: 0 }],
    [{ x: 300, y: 900 }, { x: 300, y: 748 }],
  ])("clamps %o to %o in a 1200×800 window", (p, expected) => {
    expect(clampWidgetPosition(p, 1_200, 800)).toEqual(expected);
  });

  it.each([
    ["nothing stored", null],
    ["a malformed record", `{"x":"left"}`],
  ])("starts at the left middle with %s", (_, raw) => {
    if (raw !== null) localStorage.setItem(WIDGET_POSITION_KEY, raw);
    expect(loadWidgetPosition(701)).toEqual({ x: 8, y: 325 });
  });

  it("reads back a saved position", () => {
    saveWidgetPosition({ x: 12, y: 34 });
    expect(loadWidgetPosition(800)).toEqual({ x: 12, y: 34 });
  });
});

it.each([
  [0, [12, 12, 12, 12, 12]],
  [0.25, [42, 49, 56, 49, 42]],
  [1, [100, 100, 100, 100, 100]],
])("sizes the meter bars for level %f", (level, heights) => {
  expect(barHeights(level).map((h) => Math.round(h))).toEqual(heights);
});
