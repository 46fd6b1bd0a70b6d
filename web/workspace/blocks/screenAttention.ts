// Attention read from what the terminal shows rather than from the output stream. Agent CLIs
// draw with cursor moves (the stream loses the spaces between words) and put their questions
// in boxes far from the end of the stream; on the screen both read as the user sees them.
// Several CLIs also say in the terminal title whether they work, wait or are ready.
import { AWAITING_INPUT_PATTERNS } from "./attention";

/** What one look at the terminal found. */
export interface ScreenReading {
  /** Each question on screen, as matched (a question asked before a block does not count). */
  questions: string[];
  /** A known agent shows its input prompt and is not busy. */
  agentIdle: boolean;
}

export type TitleState = "working" | "waiting" | "idle";

// Titles set by the CLIs themselves: Gemini CLI's "◇  Ready", "✋  Action Required",
// "⏲  Working…" and "✦  <thought>"; Claude Code's "✳ Claude Code" at rest and a turning
// circle ("◐ Claude Code") while it works; a spinner (a Braille cell) leads a working title.
const TITLE_STATES: readonly [RegExp, TitleState][] = [
  [/^\s*✋/u, "waiting"],
  [/^\s*[◇✳]/u, "idle"],
  [/^\s*(?:⏲|✦|[◐◓◑◒]|[\u2800-\u28ff])/u, "working"],
];

/** What a title says about the agent that set it, or null when it says nothing known. */
export function titleState(title: string): TitleState | null {
  for (const [pattern, state] of TITLE_STATES) if (pattern.test(title)) return state;
  return null;
}

// An agent's input prompt, and the hints it shows only while a request runs.
const INPUT_PROMPT = /\? for shortcuts|Type your message or|Ask Codex to do anything/i;
const BUSY = /esc to (?:interrupt|cancel)/i;
// A numbered menu with a selected choice, the next choice at most a few rows on: a choice
// waiting to be made. The stream cannot show it (the marker moves by redrawing).
const MENU =
  /^[●❯›>]\s*(\d)\.\s+\S.*$(?:\n.*){0,3}?\n\s*(?!\1)\d\.\s+\S|^\d\.\s+\S.*$(?:\n.*){0,3}?\n[●❯›>]\s*\d\.\s+\S/m;
// Box borders and the spaces of a box's padding stand between a question and the line's end.
const BOX = /[\u2500-\u257f]/g;

/** The visible rows as plain text: box borders gone, blank rows at the bottom dropped. */
export function screenText(lines: readonly string[]): string {
  const rows = lines.map((line) => line.replace(BOX, " ").trim());
  while (rows.length > 0 && rows.at(-1) === "") rows.pop();
  return rows.join("\n");
}

/** Reads the visible rows and the title; `agent` is whether the pane runs a known agent CLI. */
export function readScreen(lines: readonly string[], title: string, agent: boolean): ScreenReading {
  const text = screenText(lines);
  // A narrow pane wraps a question over rows; read as one line too.
  const flat = text.replace(/\s*\n\s*/g, " ");
  const questions: string[] = [];
  AWAITING_INPUT_PATTERNS.forEach((pattern, index) => {
    const match = pattern.exec(text) ?? pattern.exec(flat);
    if (match) questions.push(`${index}:${match[0].replace(/\s+/g, " ")}`);
  });
  const menu = MENU.exec(text);
  if (menu) questions.push(`menu:${menu[0].replace(/\s+/g, " ")}`);
  const state = titleState(title);
  if (state === "waiting") questions.push(`title:${title.trim()}`);
  const idle =
    agent &&
    questions.length === 0 &&
    (state === "idle" || (state === null && INPUT_PROMPT.test(text) && !BUSY.test(text)));
  return { questions, agentIdle: idle };
}
