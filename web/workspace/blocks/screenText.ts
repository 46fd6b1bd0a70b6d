// The text a terminal shows: its visible rows, read from the emulator's buffer.

/** The part of xterm's `Terminal` read here (the browser and the headless one both fit). */
export interface ScreenSource {
  readonly rows: number;
  readonly buffer: {
    readonly active: {
      readonly viewportY: number;
      getLine(y: number): { translateToString(trimRight?: boolean): string } | undefined;
    };
  };
}

/** The visible rows, right-trimmed. */
export function screenLines(terminal: ScreenSource): string[] {
  const buffer = terminal.buffer.active;
  const lines: string[] = [];
  for (let row = 0; row < terminal.rows; row++) {
    lines.push(buffer.getLine(buffer.viewportY + row)?.translateToString(true) ?? "");
  }
  return lines;
}
