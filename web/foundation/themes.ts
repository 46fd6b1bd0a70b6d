// Colour themes: the built-in table, the full themes derived from it for the page, the
// terminal and the code editor, and the CSS custom properties that carry a theme to the page.
// Everything here is pure except `applyTheme`, which writes to the document.
import { visibleHighlight } from "./themeContrast";

export type ThemeKind = "dark" | "light";

export interface AnsiPalette {
  readonly black: string;
  readonly red: string;
  readonly green: string;
  readonly yellow: string;
  readonly blue: string;
  readonly magenta: string;
  readonly cyan: string;
  readonly white: string;
}

export interface ThemeDefinition {
  readonly name: string;
  readonly kind: ThemeKind;
  readonly bg: string;
  readonly surface: string;
  readonly raised: string;
  readonly border: string;
  readonly accent: string;
  readonly accent2: string;
  readonly text: string;
  readonly text2: string;
  readonly textDim: string;
  readonly palette: AnsiPalette;
}

export interface UiColours {
  readonly bg: string;
  readonly surface: string;
  readonly raised: string;
  readonly border: string;
  readonly borderActive: string;
  readonly accentRed: string;
  readonly accentOrange: string;
  readonly text: string;
  readonly text2: string;
  readonly textDim: string;
  readonly success: string;
  readonly error: string;
}

/** Assignable to @xterm/xterm's `ITheme`. */
export interface TerminalColours extends AnsiPalette {
  readonly background: string;
  readonly foreground: string;
  readonly cursor: string;
  readonly cursorAccent: string;
  readonly selectionBackground: string;
  /** Only where the theme's text would be hard to read on the selection. */
  readonly selectionForeground?: string;
  readonly brightBlack: string;
  readonly brightRed: string;
  readonly brightGreen: string;
  readonly brightYellow: string;
  readonly brightBlue: string;
  readonly brightMagenta: string;
  readonly brightCyan: string;
  readonly brightWhite: string;
}

/** The code editor's built-in theme names. */
export type EditorThemeName = "vs" | "vs-dark";

export interface FullTheme {
  readonly name: string;
  readonly kind: ThemeKind;
  readonly ui: UiColours;
  readonly terminal: TerminalColours;
  readonly editorTheme: EditorThemeName;
}

export const DEFAULT_THEME_NAME = "Tarsel";

export const DARK_BASE: AnsiPalette = Object.freeze({
  black: "#1a1a1f",
  red: "#ff5555",
  green: "#3fb950",
  yellow: "#ffb347",
  blue: "#58a6ff",
  magenta: "#bc8cff",
  cyan: "#39c5cf",
  white: "#e6edf3",
});

export const LIGHT_BASE: AnsiPalette = Object.freeze({
  black: "#1a1a1a",
  red: "#c0392b",
  green: "#2e8b57",
  yellow: "#b8860b",
  blue: "#2c5aa0",
  magenta: "#8b008b",
  cyan: "#008b8b",
  white: "#5a5a5a",
});

const UI_FIELDS = [
  "bg", "surface", "raised", "border", "accent", "accent2", "text", "text2", "textDim",
] as const;

type UiField = (typeof UI_FIELDS)[number];

// `colours` lists the interface colours in `UI_FIELDS` order, separated by spaces, so that each
// theme reads as one row of a table.
function define(
  name: string,
  kind: ThemeKind,
  colours: string,
  palette: AnsiPalette,
): ThemeDefinition {
  const values = colours.split(" ");
  if (values.length !== UI_FIELDS.length) {
    throw new Error(`Theme "${name}" needs ${UI_FIELDS.length} interface colours.`);
  }
  const ui = Object.fromEntries(UI_FIELDS.map((field, i) => [field, values[i]]));
  return Object.freeze({
    name,
    kind,
    ...(ui as Record<UiField, string>),
    palette: Object.freeze({ ...palette }),
  });
}

function dark(overrides: Partial<AnsiPalette> = {}): AnsiPalette {
  return { ...DARK_BASE, ...overrides };
}

function light(overrides: Partial<AnsiPalette> = {}): AnsiPalette {
  return { ...LIGHT_BASE, ...overrides };
}

// Columns: name, kind, then bg surface raised border accent accent2 text text2 textDim, then the
// ANSI palette. The first theme is the default.
export const THEME_DEFINITIONS: readonly ThemeDefinition[] = Object.freeze([
  define("Tarsel", "dark",
    "#0a0a0f #0d1117 #131a24 #1a2332 #ff6b35 #ff2d2d #e6edf3 #7d8590 #4d5560",
    dark({
      red: "#ff2d2d", green: "#3fb950", yellow: "#ffb347", magenta: "#bc8cff", cyan: "#39c5cf",
    })),
  define("Void", "dark",
    "#000000 #070709 #101015 #1c1c24 #7c5cff #ff4d6d #e8e8f0 #8888a0 #50506a",
    dark({
      red: "#ff4d6d", green: "#4ade80", blue: "#7c5cff", magenta: "#c084fc", cyan: "#22d3ee",
    })),
  define("Ghost", "dark",
    "#0c0e10 #121417 #1a1d21 #23262b #9aa5b1 #cbd2d9 #d7dbe0 #8b939c #565d65",
    dark({
      red: "#e06c75", green: "#98c379", blue: "#7fa6c9", magenta: "#b3a0d6", cyan: "#7fc7c2",
    })),
  define("Plasma", "dark",
    "#0d0612 #150a1c #1f1029 #2c1a38 #ff3df0 #ff2d6d #f0e6f5 #a98cb5 #6b5575",
    dark({
      red: "#ff2d6d", green: "#5ef0b0", yellow: "#ffd166", blue: "#9b8cff", magenta: "#ff3df0",
      cyan: "#5ee0f0",
    })),
  define("Carbon", "dark",
    "#0a0a0a #111111 #1a1a1a #262626 #4d9fff #ff6b6b #e0e0e0 #8a8a8a #555555",
    dark()),
  define("Hex", "dark",
    "#0b0f0c #0f1611 #162018 #1f2c22 #39ff14 #ffea00 #d6f5d6 #7fa888 #4d6652",
    dark({ green: "#39ff14", yellow: "#ffea00", cyan: "#14ffd1" })),
  define("Neon Tokyo", "dark",
    "#0a0b14 #11131f #1a1d2e #262a40 #f038ff #ff2d6d #c0caf5 #7a82b8 #4a5080",
    dark({
      red: "#f7768e", green: "#9ece6a", yellow: "#e0af68", blue: "#7aa2f7", magenta: "#bb9af7",
      cyan: "#7dcfff",
    })),
  define("Obsidian", "dark",
    "#08090b #0e1013 #16191e #1f242b #00d4c8 #ff5d5d #dde3ea #828c99 #4f5862",
    dark({ cyan: "#00d4c8" })),
  define("Nebula", "dark",
    "#0b0a16 #121022 #1b1830 #272343 #a78bfa #f472b6 #e6e2ff #9a92c8 #5f5887",
    dark({
      red: "#f472b6", green: "#6ee7b7", blue: "#818cf8", magenta: "#a78bfa", cyan: "#67e8f9",
    })),
  define("Storm", "dark",
    "#0c0f14 #11151c #191e28 #232a37 #5eb1ff #ff8c42 #dbe4ee #7e8a9a #4c5666",
    dark({ blue: "#5eb1ff", yellow: "#ff8c42" })),
  define("Infrared", "dark",
    "#100808 #180b0b #221010 #321818 #ff3b3b #ff7847 #f5dede #b88a8a #754d4d",
    dark({
      red: "#ff3b3b", green: "#d6a85e", yellow: "#ff7847", blue: "#c97f7f", magenta: "#ff6b9d",
      cyan: "#e0a0a0",
    })),
  define("Nova", "dark",
    "#0d0a08 #15110d #201914 #2e251c #ffaa33 #ff5e3a #f5ead9 #b39c80 #73624c",
    dark({ red: "#ff5e3a", yellow: "#ffaa33", green: "#c9d65e" })),
  define("Stealth", "dark",
    "#0a0c0b #0f1211 #161a18 #202624 #4a7c6f #7c4a4a #c8d2ce #788680 #4a534f",
    dark({ green: "#6f9c8a", cyan: "#5a9c92" })),
  define("Hologram", "dark",
    "#06101a #0a1622 #102030 #1a2f44 #22d3ee #38bdf8 #d0f0ff #7fa8c0 #4a7088",
    dark({ blue: "#38bdf8", cyan: "#22d3ee", green: "#5eead4", magenta: "#a5b4fc" })),
  define("Dracula", "dark",
    "#21222c #282a36 #343746 #44475a #bd93f9 #ff5555 #f8f8f2 #bdbdd0 #6272a4",
    {
      black: "#21222c", red: "#ff5555", green: "#50fa7b", yellow: "#f1fa8c", blue: "#bd93f9",
      magenta: "#ff79c6", cyan: "#8be9fd", white: "#f8f8f2",
    }),
  define("Synthwave", "dark",
    "#1a0b2e #241046 #2f1659 #3d1f6e #ff2daa #02d7f2 #f5e6ff #b08cd0 #6e4d8c",
    dark({
      red: "#fe4450", green: "#72f1b8", yellow: "#fede5d", blue: "#03edf9", magenta: "#ff2daa",
      cyan: "#02d7f2",
    })),
  define("Cybernetics", "dark",
    "#070a0a #0c1212 #121c1c #1c2c2c #00ffcc #ff0066 #cdeee8 #79a39c #476460",
    dark({ green: "#00ffcc", cyan: "#00e5ff", red: "#ff0066", magenta: "#ff66cc" })),
  define("Quantum", "dark",
    "#0a0814 #100c1f #18122e #241b42 #7df9ff #c77dff #e0ddff #9089bf #56507f",
    dark({ blue: "#7df9ff", magenta: "#c77dff", green: "#80ffea" })),
  define("Mecha", "dark",
    "#0d0d0f #141417 #1d1d22 #2a2a31 #ff7a18 #facc15 #e4e4ea #8a8a95 #54545d",
    dark({ red: "#ff5252", yellow: "#facc15", blue: "#60a5fa", green: "#84cc16" })),
  define("Abyss", "dark",
    "#020408 #06090f #0c1119 #141b27 #2563eb #0ea5e9 #c5d2e0 #6b7a8c #3f4a59",
    dark({ blue: "#2563eb", cyan: "#0ea5e9" })),
  define("Paper", "light",
    "#f5f5f0 #ffffff #ececec #d8d8d0 #d2691e #c0392b #1a1a1a #5a5a5a #9a9a9a",
    light()),
  define("Chalk", "light",
    "#eef0f2 #f8fafc #e2e6ea #cdd3da #3b82f6 #ef4444 #1e293b #64748b #94a3b8",
    light({ blue: "#3b82f6", green: "#16a34a", red: "#ef4444" })),
  define("Solar", "light",
    "#fdf6e3 #fffbf0 #f3ecd6 #e6dcc0 #b58900 #cb4b16 #586e75 #839496 #93a1a1",
    {
      black: "#073642", red: "#dc322f", green: "#859900", yellow: "#b58900", blue: "#268bd2",
      magenta: "#d33682", cyan: "#2aa198", white: "#586e75",
    }),
  define("Arctic", "light",
    "#eceff4 #f7f9fc #e0e6ef #c8d2e0 #5e81ac #bf616a #2e3440 #4c566a #8a93a3",
    {
      black: "#2e3440", red: "#bf616a", green: "#a3be8c", yellow: "#ebcb8b", blue: "#5e81ac",
      magenta: "#b48ead", cyan: "#88c0d0", white: "#4c566a",
    }),
  define("Ivory", "light",
    "#faf8f3 #ffffff #f0ede4 #ddd8cc #8b5cf6 #e11d48 #292524 #57534e #a8a29e",
    light({ magenta: "#8b5cf6", blue: "#2563eb", red: "#e11d48" })),
]);

const HEX_COLOUR = /^#([0-9a-f]{3}|[0-9a-f]{6})$/i;

/**
 * Moves a "#rgb" or "#rrggbb" colour toward white (amount > 0) or black (amount < 0) and
 * returns it as lower-case "#rrggbb". Anything else (malformed colour, non-finite amount)
 * comes back unchanged, so a bad colour stays visibly what it was instead of turning black.
 */
export function shade(colour: string, amount: number): string {
  const match = HEX_COLOUR.exec(colour);
  if (match === null || !Number.isFinite(amount)) return colour;
  let digits = match[1] ?? "";
  if (digits.length === 3) digits = [...digits].map((d) => d + d).join("");
  let out = "#";
  for (let i = 0; i < 6; i += 2) {
    const d = parseInt(digits.slice(i, i + 2), 16);
    const moved = amount >= 0 ? d + (255 - d) * amount : d * (1 + amount);
    const channel = Math.min(255, Math.max(0, Math.round(moved)));
    out += channel.toString(16).padStart(2, "0");
  }
  return out;
}

/** A selection tinted with the accent that shows on the terminal's background in every theme. */
function selectionColours(def: ThemeDefinition): {
  selectionBackground: string;
  selectionForeground?: string;
} {
  const { background, foreground } = visibleHighlight(def.surface, def.accent, def.text, {
    darkest: def.palette.black,
  });
  return foreground === undefined
    ? { selectionBackground: background }
    : { selectionBackground: background, selectionForeground: foreground };
}

export function deriveTheme(def: ThemeDefinition): FullTheme {
  const p = def.palette;
  const brighter = (colour: string): string => shade(colour, 0.2);
  return Object.freeze({
    name: def.name,
    kind: def.kind,
    ui: Object.freeze({
      bg: def.bg,
      surface: def.surface,
      raised: def.raised,
      border: def.border,
      borderActive: def.accent,
      accentRed: def.accent2,
      accentOrange: def.accent,
      text: def.text,
      text2: def.text2,
      textDim: def.textDim,
      success: p.green,
      error: p.red,
    }),
    terminal: Object.freeze({
      background: def.surface,
      foreground: def.text,
      cursor: def.accent,
      cursorAccent: def.surface,
      ...selectionColours(def),
      ...p,
      brightBlack: shade(p.black, def.kind === "dark" ? 0.35 : -0.2),
      brightRed: brighter(p.red),
      brightGreen: brighter(p.green),
      brightYellow: brighter(p.yellow),
      brightBlue: brighter(p.blue),
      brightMagenta: brighter(p.magenta),
      brightCyan: brighter(p.cyan),
      brightWhite: shade(p.white, 0.25),
    }),
    editorTheme: def.kind === "light" ? "vs" : "vs-dark",
  });
}

export const THEMES: readonly FullTheme[] = Object.freeze(THEME_DEFINITIONS.map(deriveTheme));

const THEMES_BY_NAME: ReadonlyMap<string, FullTheme> = new Map(THEMES.map((t) => [t.name, t]));

/** Accepts anything (a stored setting may be of any type); only an exact name matches. */
export function themeByName(name: unknown): FullTheme | undefined {
  return typeof name === "string" ? THEMES_BY_NAME.get(name) : undefined;
}

export function isThemeName(name: unknown): name is string {
  return themeByName(name) !== undefined;
}

const DEFAULT_THEME: FullTheme = THEMES_BY_NAME.get(DEFAULT_THEME_NAME) as FullTheme;

export function themeOrDefault(name: unknown): FullTheme {
  return themeByName(name) ?? DEFAULT_THEME;
}

const UI_PROPERTIES: readonly (readonly [property: string, colour: keyof UiColours])[] = [
  ["--hv-bg", "bg"],
  ["--hv-surface", "surface"],
  ["--hv-raised", "raised"],
  ["--hv-border", "border"],
  ["--hv-border-active", "borderActive"],
  ["--hv-accent-red", "accentRed"],
  ["--hv-accent-orange", "accentOrange"],
  ["--hv-text", "text"],
  ["--hv-text-2", "text2"],
  ["--hv-text-dim", "textDim"],
  ["--hv-success", "success"],
  ["--hv-error", "error"],
];

/** Every CSS custom property a theme sets on the page. */
export const THEME_PROPERTIES: readonly string[] = Object.freeze([
  ...UI_PROPERTIES.map(([property]) => property),
  "--hv-shadow-active",
]);

export function themeProperties(theme: FullTheme): Record<string, string> {
  const props: Record<string, string> = {};
  for (const [property, colour] of UI_PROPERTIES) props[property] = theme.ui[colour];
  const active = theme.ui.borderActive;
  props["--hv-shadow-active"] = `0 0 0 1px ${active}, 0 0 14px -2px ${active}`;
  return props;
}

/** Sets the theme's properties on `root`; the colour scheme also themes native controls. */
export function applyTheme(theme: FullTheme, root: HTMLElement = document.documentElement): void {
  for (const [property, value] of Object.entries(themeProperties(theme))) {
    root.style.setProperty(property, value);
  }
  root.style.colorScheme = theme.kind;
  root.dataset.theme = theme.name;
}
