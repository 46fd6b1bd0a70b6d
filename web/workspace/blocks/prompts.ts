// Prompt recognition for shells without an integration script (cmd.exe): a line that
// starts with a drive path and ends in ">", such as `C:\work>`.

// Cursor and colour sequences that a console host puts at the start of a line.
const LINE_LEAD =
  "(?:\\x1b\\[[\\x30-\\x3f]*[\\x20-\\x2f]*[\\x40-\\x7e]" +
  "|\\x1b\\][^\\x07\\x1b]*(?:\\x07|\\x1b\\\\)|\\r)*";
const PROMPT = new RegExp(`(^|\\n)${LINE_LEAD}[A-Za-z]:\\\\[^\\r\\n>]*> ?`);
// A chunk may end anywhere inside a prompt, even right after its drive letter.
const PROMPT_START = new RegExp(`^${LINE_LEAD}[A-Za-z](?::(?:\\\\[^\\r\\n>]*)?)?$`);

/** Longest prompt beginning held back for the next chunk. */
export const MAX_PROMPT_CARRY = 300;

export interface PromptMatch {
  /** Where the prompt's line starts (after its line break). */
  start: number;
  /** Just past the prompt and the one blank after it. */
  end: number;
}

export function findPrompt(text: string): PromptMatch | null {
  const match = PROMPT.exec(text);
  if (!match) return null;
  const start = match.index + (match[1]?.length ?? 0);
  return { start, end: match.index + match[0].length };
}

/** Where a trailing line that may be the start of a prompt begins; -1 when none. */
export function promptStartAt(text: string): number {
  const start = text.lastIndexOf("\n") + 1;
  if (text.length - start > MAX_PROMPT_CARRY) return -1;
  return PROMPT_START.test(text.slice(start)) ? start : -1;
}
