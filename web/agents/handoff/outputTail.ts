// The readable end of a pane's output: what an agent's terminal interface redraws many
// times (spinners, counters, timers) collapses into one line each.
import { stripAnsi } from "../../workspace/blocks/ansi";
import { redactSecrets } from "./redact";

const MAX_LINE_CHARS = 400;
const MIN_KEY_CHARS = 3;

// Braille spinners, box drawing, block elements, geometric shapes, arrows, and the star
// spinners agent CLIs animate.
const DECORATION = /[\u2800-\u28ff\u2500-\u257f\u2580-\u259f\u25a0-\u25ff\u2190-\u21ff·✢✳✻✽*✶✴]/g;

/** What two redraws of one line have in common: no decoration, digits, case or spacing. */
export function comparisonKey(line: string): string {
  return line
    .replace(DECORATION, "")
    .replace(/\d+/g, "#")
    .replace(/\s+/g, " ")
    .trim()
    .toLowerCase();
}

function cut(line: string): string {
  const chars = Array.from(line);
  return chars.length > MAX_LINE_CHARS ? `${chars.slice(0, MAX_LINE_CHARS).join("")}…` : line;
}

/**
 * The last `maxLines` distinct lines of `output`, plain and with secrets redacted, in their
 * order of appearance. Of lines that compare equal only the newest is kept.
 */
export function outputTail(output: string, maxLines: number): string {
  const lines = redactSecrets(stripAnsi(output)).split("\n");
  const seen = new Set<string>();
  const taken: string[] = [];
  for (let i = lines.length - 1; i >= 0 && taken.length < maxLines; i -= 1) {
    const line = (lines[i] ?? "").trimEnd();
    const key = comparisonKey(line);
    if ([...key].length < MIN_KEY_CHARS || seen.has(key)) continue;
    seen.add(key);
    taken.push(cut(line));
  }
  return taken.reverse().join("\n").trim();
}
