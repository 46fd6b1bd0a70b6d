import { describe, expect, it } from "vitest";

import { THEMES, type TerminalColours } from "../../foundation/themes";
import { terminalOptions, terminalTheme } from "./xtermOptions";

const colours = THEMES[0]!.terminal;

describe("terminal options", () => {
  it.each<[string, string]>([
    ["#0d1117", "#0d111799"],
    ["#ABCDEF", "#ABCDEF99"],
    ["#fff", "#fff"],
    ["rgba(0,0,0,0.5)", "rgba(0,0,0,0.5)"],
  ])("gives the background %s as %s and keeps the palette", (background, shown) => {
    const theme = terminalTheme({ ...colours, background } as TerminalColours);
    expect(theme).toEqual({ ...colours, background: shown });
  });

  it("takes font and palette from the settings", () => {
    expect(terminalOptions({ fontFamily: "Mono", fontSize: 15, colours })).toEqual({
      fontFamily: "Mono",
      fontSize: 15,
      cursorBlink: true,
      scrollback: 10000,
      allowProposedApi: true,
      allowTransparency: true,
      theme: terminalTheme(colours),
    });
  });
});
