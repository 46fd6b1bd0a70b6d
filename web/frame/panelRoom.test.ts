import { describe, expect, it } from "vitest";

import { gridWidthNeeded, panelsThatFit } from "./panelRoom";

const sizes = { fontSize: 14, filesWidth: 224, railWidth: 384 };

describe("panelsThatFit", () => {
  // One 40-column terminal at 14 px needs about 391 px; two need about 774 px.
  it.each([
    ["a wide window keeps both panels", 1600, 1, { files: true, rail: true }],
    ["the rail steps aside first", 700, 1, { files: true, rail: false }],
    ["then the file sidebar", 500, 1, { files: false, rail: false }],
    ["more grid columns need more room", 900, 2, { files: false, rail: false }],
    ["a grid wider than the window: nothing more to give", 300, 4, { files: false, rail: false }],
  ] as const)("%s", (_name, bodyWidth, gridColumns, expected) => {
    expect(panelsThatFit({ bodyWidth, gridColumns, ...sizes })).toEqual(expected);
  });

  it("gives a panel back exactly when the terminals keep their 40 columns beside it", () => {
    const needed = gridWidthNeeded(2, 14);
    const withFiles = needed + sizes.filesWidth + 1;
    expect(panelsThatFit({ bodyWidth: withFiles, gridColumns: 2, ...sizes }).files).toBe(true);
    expect(panelsThatFit({ bodyWidth: withFiles - 1, gridColumns: 2, ...sizes }).files).toBe(false);
  });
});
