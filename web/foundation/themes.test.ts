// @vitest-environment happy-dom
/// <reference types="node" />
import { readFileSync } from "node:fs";

import type { ITheme } from "@xterm/xterm";
import { describe, expect, it } from "vitest";

import { contrastRatio, READABLE_CONTRAST, VISIBLE_CONTRAST } from "./themeContrast";
import {
  applyTheme,
  DEFAULT_THEME_NAME,
  isThemeName,
  shade,
  THEME_DEFINITIONS,
  THEME_PROPERTIES,
  themeByName,
  themeOrDefault,
  themeProperties,
  THEMES,
  type FullTheme,
} from "./themes";

const named = (name: string): FullTheme => {
  const theme = themeByName(name);
  if (theme === undefined) throw new Error(`no theme ${name}`);
  return theme;
};

describe("shade", () => {
  it.each<[string, number, string]>([
    ["#000000", 0.5, "#808080"], // 127.5 rounds up
    ["#ffffff", -0.5, "#808080"],
    ["#1a1a1f", 0.35, "#6a6a6d"],
    ["#1a1a1a", -0.2, "#151515"], // 20.8 rounds to 21
    ["#050505", -0.5, "#030303"], // 2.5 rounds up
    ["#abc", 0, "#aabbcc"], // three digits are doubled
    ["#f00", -0.5, "#800000"],
    ["#ABCDEF", 0, "#abcdef"], // output is lower case
    ["#102030", 2, "#ffffff"], // clamped at white
    ["#102030", -3, "#000000"], // clamped at black
    ["#102030", 1, "#ffffff"],
    ["#102030", -1, "#000000"],
  ])("shade(%s, %s) is %s", (colour, amount, expected) => {
    expect(shade(colour, amount)).toBe(expected);
  });

  it.each<[string, number]>([
    ["", 0.2],
    ["102030", 0.2],
    ["#1020", 0.2],
    ["#10203g", 0.2],
    ["#1020304", 0.2],
    [" #102030", 0.2],
    ["rgb(1, 2, 3)", 0.2],
    ["#102030", Number.NaN],
    ["#102030", Number.POSITIVE_INFINITY],
  ])("returns malformed input %j (amount %s) unchanged", (colour, amount) => {
    expect(shade(colour, amount)).toBe(colour);
  });
});

describe("theme table", () => {
  it("holds 25 themes with unique names, the default first, each derived in order", () => {
    expect(THEME_DEFINITIONS).toHaveLength(25);
    expect(THEMES.map((t) => t.name)).toEqual(THEME_DEFINITIONS.map((d) => d.name));
    expect(new Set(THEMES.map((t) => t.name)).size).toBe(25);
    expect(THEMES[0]?.name).toBe(DEFAULT_THEME_NAME);
    expect(THEMES.slice(0, 3).map((t) => t.name)).toEqual(["Tarsel", "Void", "Ghost"]);
    expect(THEMES.at(-1)?.name).toBe("Ivory");
    expect(THEMES.filter((t) => t.kind === "light").map((t) => t.name)).toEqual([
      "Paper", "Chalk", "Solar", "Arctic", "Ivory",
    ]);
  });

  it("uses six-digit hex for every colour", () => {
    for (const theme of THEMES) {
      for (const colour of [...Object.values(theme.ui), ...Object.values(theme.terminal)]) {
        expect(colour, theme.name).toMatch(/^#[0-9a-f]{6}$/);
      }
      expect(theme.editorTheme).toBe(theme.kind === "light" ? "vs" : "vs-dark");
    }
  });

  it.each(THEMES.map((theme) => [theme.name, theme.terminal] as const))(
    "%s: the selection stands out from the terminal and its text stays readable",
    (_name, terminal) => {
      const { background, foreground, selectionBackground, selectionForeground } = terminal;
      expect(contrastRatio(selectionBackground, background)).toBeGreaterThanOrEqual(
        VISIBLE_CONTRAST,
      );
      expect(
        contrastRatio(selectionForeground ?? foreground, selectionBackground),
      ).toBeGreaterThanOrEqual(READABLE_CONTRAST);
    },
  );

  it("derives the whole default theme", () => {
    const xterm: ITheme = named("Tarsel").terminal;
    expect(named("Tarsel")).toEqual({
      name: "Tarsel",
      kind: "dark",
      ui: {
        bg: "#0a0a0f", surface: "#0d1117", raised: "#131a24", border: "#1a2332",
        borderActive: "#ff6b35", accentRed: "#ff2d2d", accentOrange: "#ff6b35",
        text: "#e6edf3", text2: "#7d8590", textDim: "#4d5560",
        success: "#3fb950", error: "#ff2d2d",
      },
      terminal: {
        background: "#0d1117", foreground: "#e6edf3", cursor: "#ff6b35",
        cursorAccent: "#0d1117", selectionBackground: "#7a3a25",
        black: "#1a1a1f", red: "#ff2d2d", green: "#3fb950", yellow: "#ffb347",
        blue: "#58a6ff", magenta: "#bc8cff", cyan: "#39c5cf", white: "#e6edf3",
        brightBlack: "#6a6a6d", brightRed: "#ff5757", brightGreen: "#65c773",
        brightYellow: "#ffc26c", brightBlue: "#79b8ff", brightMagenta: "#c9a3ff",
        brightCyan: "#61d1d9", brightWhite: "#ecf2f6",
      },
      editorTheme: "vs-dark",
    });
    expect(xterm.background).toBe("#0d1117");
  });

  it("derives a light theme from the light base, darkening bright black", () => {
    const paper = named("Paper");
    expect(paper.kind).toBe("light");
    expect(paper.ui.bg).toBe("#f5f5f0");
    expect(paper.ui.success).toBe("#2e8b57");
    expect(paper.editorTheme).toBe("vs");
    expect(paper.terminal.black).toBe("#1a1a1a");
    expect(paper.terminal.brightBlack).toBe("#151515");
    expect(paper.terminal.brightWhite).toBe("#838383");
  });

  it("keeps palette overrides and their base apart", () => {
    const chalk = named("Chalk");
    expect(chalk.terminal).toMatchObject({ red: "#ef4444", blue: "#3b82f6", cyan: "#008b8b" });
    expect(named("Paper").terminal.red).toBe("#c0392b");
  });
});

describe("lookup by name", () => {
  it.each<[unknown, string | undefined]>([
    ["Tarsel", "Tarsel"],
    ["Neon Tokyo", "Neon Tokyo"],
    ["Ivory", "Ivory"],
    ["paper", undefined],
    [" Paper", undefined],
    ["", undefined],
    ["toString", undefined],
    [42, undefined],
    [null, undefined],
    [undefined, undefined],
    [{ name: "Paper" }, undefined],
  ])("%j", (name, expected) => {
    expect(themeByName(name)?.name).toBe(expected);
    expect(isThemeName(name)).toBe(expected !== undefined);
    expect(themeOrDefault(name).name).toBe(expected ?? "Tarsel");
  });
});

describe("CSS properties", () => {
  it("applies every property, the colour scheme and the name, replacing the previous theme", () => {
    const root = document.createElement("div");
    applyTheme(named("Tarsel"), root);
    const paper = named("Paper");
    applyTheme(paper, root);
    const props = themeProperties(paper);
    expect(Object.keys(props)).toEqual([...THEME_PROPERTIES]);
    for (const property of THEME_PROPERTIES) {
      expect(root.style.getPropertyValue(property), property).toBe(props[property]);
    }
    expect(props["--hv-shadow-active"]).toBe("0 0 0 1px #d2691e, 0 0 14px -2px #d2691e");
    expect(root.style.getPropertyValue("color-scheme")).toBe("light");
    expect(root.dataset.theme).toBe("Paper");
  });

  it("applies to the document element by default", () => {
    applyTheme(named("Void"));
    const style = document.documentElement.style;
    expect(style.getPropertyValue("--hv-border-active")).toBe("#7c5cff");
    expect(document.documentElement.dataset.theme).toBe("Void");
  });
});

describe("style sheet", () => {
  // Read from disk: the test runner turns imported CSS into nothing.
  const css = readFileSync(`${import.meta.dirname}/../styles/theme.css`, "utf8");
  const firstPaint = { ...themeProperties(named("Tarsel")), "--hv-error": "#f85149" };

  it("declares the default theme's properties for the first paint", () => {
    const rootBlock = /:root\s*\{([^}]*)\}/.exec(css)?.[1] ?? "";
    const declared = Object.fromEntries(
      [...rootBlock.matchAll(/(--hv-[\w-]+):\s*([^;]+);/g)].map((m) => [m[1], m[2]?.trim()]),
    );
    expect(declared).toEqual(firstPaint);
  });

  it("falls back to the first-paint colour wherever a theme colour is used", () => {
    const uses = [...css.matchAll(/var\((--hv-[\w-]+),\s*([^)]+)\)/g)];
    expect(uses.length).toBeGreaterThan(20);
    for (const [use, property, fallback] of uses) {
      expect(fallback?.trim(), use).toBe(firstPaint[property as keyof typeof firstPaint]);
    }
  });
});
