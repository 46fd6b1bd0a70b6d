// The terminal component's options from the settings and the theme.
import type { ITerminalOptions, ITheme } from "@xterm/xterm";

import type { TerminalColours } from "../../foundation/themes";

export const SCROLLBACK_LINES = 10_000;
/** 60 % opacity, so the pane's glass shows through the terminal. */
const BACKGROUND_ALPHA = "99";

/** The theme's terminal palette; a six-digit background colour gets the alpha suffix. */
export function terminalTheme(colours: TerminalColours): ITheme {
  const background = /^#[0-9a-f]{6}$/i.test(colours.background)
    ? `${colours.background}${BACKGROUND_ALPHA}`
    : colours.background;
  return { ...colours, background };
}

export interface TerminalLook {
  fontFamily: string;
  fontSize: number;
  colours: TerminalColours;
}

export function terminalOptions(look: TerminalLook): ITerminalOptions {
  return {
    fontFamily: look.fontFamily,
    fontSize: look.fontSize,
    cursorBlink: true,
    scrollback: SCROLLBACK_LINES,
    allowProposedApi: true,
    allowTransparency: true,
    theme: terminalTheme(look.colours),
  };
}
