// Terminal escape sequences: removing them from text, and holding back a sequence
// that a chunk boundary cut in two.

const ESC = "\x1b";

// Every alternative begins with ESC or is a carriage return, so the engine can skip
// plain text quickly; output streams through here chunk by chunk.
const SEQUENCES = new RegExp(
  "\\r|\\x1b(?:" +
    [
      "\\][^\\x07\\x1b]*(?:\\x07|\\x1b\\\\)", // operating-system command, BEL or ST
      "[PX^_][^\\x1b]*\\x1b\\\\", // device-control and other string sequences
      "\\[[\\x30-\\x3f]*[\\x20-\\x2f]*[\\x40-\\x7e]", // control sequence
      "[()*+\\-./][\\x20-\\x7e]", // character-set designation, as tput sgr0 prints
      "[=>NOc78DEHMZ\\\\]", // two-character sequences
      // An ESC left over from a sequence that never completed: the rest stays as text.
      "",
    ].join("|") +
    ")",
  "g",
);

// Controls that print nothing (shift in and out as a terminal reset ends, bell, NUL…) and the
// backspace, which takes back the character before it: zsh redraws a typed line as "c\bclaude".
const CONTROL = /[\x00-\x08\x0b\x0c\x0e-\x1f\x7f]/;
const SILENT_CONTROLS = /[\x00-\x08\x0b\x0c\x0e-\x1f\x7f]/g;
const BACKSPACED = /[^\n\b]\x08/g;

function withoutControls(text: string): string {
  let plain = text;
  while (plain.includes("\b")) {
    const erased = plain.replace(BACKSPACED, "");
    if (erased === plain) break;
    plain = erased;
  }
  return plain.replace(SILENT_CONTROLS, "");
}

// Agent CLIs move the cursor forward (by columns, or to a column further on) instead of
// printing spaces: without a space the words would run together. A move to the first column
// is a line start, like a carriage return.
const CURSOR_FORWARD = /\x1b\[(\d{0,3})([CG])/g;
const MAX_FORWARD = 300;
function spaces(_: string, count: string, kind: string): string {
  const n = Number(count || "1") || 1;
  if (kind === "G") return n > 1 ? " " : "";
  return " ".repeat(Math.min(n, MAX_FORWARD));
}

/**
 * Plain text: escape sequences, controls that print nothing and carriage returns removed;
 * a cursor moved forward leaves the spaces it skipped.
 */
export function stripAnsi(text: string): string {
  const plain = text.includes(ESC)
    ? text.replace(CURSOR_FORWARD, spaces).replace(SEQUENCES, "")
    : text.includes("\r")
      ? text.replaceAll("\r", "")
      : text;
  return CONTROL.test(plain) ? withoutControls(plain) : plain;
}

/** Longest sequence tail held back for the next chunk. */
export const MAX_CARRY = 4096;

// A control sequence that more characters could still complete.
const OPEN_CSI = /^\x1b\[[\x30-\x3f]*[\x20-\x2f]*$/;

/**
 * Splits `text` into what can be processed now and an incomplete escape sequence at its
 * end, which the caller prepends to the next chunk. An unterminated operating-system
 * command longer than MAX_CARRY is not held back: it is processed as text.
 */
export function splitIncompleteEscape(text: string): [ready: string, tail: string] {
  if (!text.includes(ESC)) return [text, ""];
  const osc = text.lastIndexOf(`${ESC}]`);
  if (osc >= 0) {
    const rest = text.slice(osc);
    if (!rest.includes("\x07") && !rest.includes(`${ESC}\\`)) {
      return rest.length <= MAX_CARRY ? [text.slice(0, osc), rest] : [text, ""];
    }
  }
  const csi = text.lastIndexOf(`${ESC}[`);
  if (csi >= 0) {
    const rest = text.slice(csi);
    if (rest.length <= MAX_CARRY && OPEN_CSI.test(rest)) return [text.slice(0, csi), rest];
  }
  if (text.endsWith(ESC)) return [text.slice(0, -1), ESC];
  return [text, ""];
}
