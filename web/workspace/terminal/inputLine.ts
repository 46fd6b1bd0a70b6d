// Follows the command line the user types into a terminal, so the block parser knows
// which command a block runs. Escape sequences (arrows, function keys, bracketed-paste
// markers, OSC replies) add nothing; the editing keys a shell honours edit the line.

type Mode =
  | "normal"
  | "escape"
  /** ESC [ … up to a final byte 64–126. */
  | "csi"
  /** ESC O / ESC N: one more character (arrows in application-cursor mode). */
  | "single"
  /** ESC ] P X ^ _ … ended by BEL or ESC \. */
  | "string"
  | "stringEscape";

const ESC = "\x1b";
const BEL = 7;
const BS = 8;
const LF = 10;
const CR = 13;
const CTRL_C = 3;
const CTRL_K = 11;
const CTRL_U = 21;
const CTRL_W = 23;
const DEL = 127;

const STRING_INTRODUCERS = new Set(["]", "P", "X", "^", "_"]);

export class InputLine {
  private mode: Mode = "normal";
  private line = "";

  /** The line typed so far. */
  get current(): string {
    return this.line;
  }

  /** Feeds what the terminal sent for keys and pastes; returns the lines ended by Enter. */
  feed(data: string): string[] {
    const done: string[] = [];
    if (typeof data !== "string") return done;
    // Printable runs are appended as slices, not a character at a time (pastes can be large).
    let runStart = -1;
    const flushRun = (end: number) => {
      if (runStart >= 0) this.line += data.slice(runStart, end);
      runStart = -1;
    };
    for (let i = 0; i < data.length; i++) {
      const code = data.charCodeAt(i);
      if (this.mode === "normal" && code >= 32 && code !== DEL) {
        if (runStart < 0) runStart = i;
        continue;
      }
      flushRun(i);
      this.step(data[i] as string, code, done);
    }
    flushRun(data.length);
    return done;
  }

  private step(ch: string, code: number, done: string[]): void {
    switch (this.mode) {
      case "escape":
        if (ch === "[") this.mode = "csi";
        else if (STRING_INTRODUCERS.has(ch)) this.mode = "string";
        else if (ch === "O" || ch === "N") this.mode = "single";
        else this.mode = "normal";
        return;
      case "csi":
        if (code >= 64 && code <= 126) this.mode = "normal";
        return;
      case "single":
        this.mode = "normal";
        return;
      case "string":
        if (code === BEL) this.mode = "normal";
        else if (ch === ESC) this.mode = "stringEscape";
        return;
      case "stringEscape":
        if (ch === "\\") this.mode = "normal";
        else if (ch !== ESC) this.mode = "string";
        return;
      case "normal":
        this.control(ch, code, done);
    }
  }

  private control(ch: string, code: number, done: string[]): void {
    if (ch === ESC) {
      this.mode = "escape";
    } else if (code === CR || code === LF) {
      done.push(this.line);
      this.line = "";
    } else if (code === DEL || code === BS) {
      this.line = dropLastCharacter(this.line);
    } else if (code === CTRL_C || code === CTRL_U || code === CTRL_K) {
      this.line = "";
    } else if (code === CTRL_W) {
      this.line = this.line.replace(/\s*\S*\s*$/, "");
    }
  }
}

function dropLastCharacter(line: string): string {
  const last = line.charCodeAt(line.length - 1);
  const pair = last >= 0xdc00 && last <= 0xdfff && line.length >= 2;
  return line.slice(0, pair ? -2 : -1);
}
