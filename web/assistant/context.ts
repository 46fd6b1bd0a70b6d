// What the assistant is told about the focused terminal: the active pane's command blocks
// as a transcript, and that transcript fenced so that nothing inside can end the fence.
import type { CommandBlock } from "../workspace/blocks/types";

export const TRANSCRIPT_LIMIT = 12_000;
export const CONTEXT_LIMIT = 8_000;
export const CONTEXT_HEADING = "# Focused terminal output (most recent)";

export interface AssistantContext {
  terminalOutput?: string;
}

/** Each block as "$ command", a line break and its output; blank lines between blocks. */
export function transcriptOf(blocks: readonly CommandBlock[]): string {
  const text = blocks.map((block) => `$ ${block.command}\n${block.output}`).join("\n\n");
  return text.slice(-TRANSCRIPT_LIMIT);
}

/** A run of backticks longer than any run of three or more inside `text`; at least three. */
export function fenceFor(text: string): string {
  let longest = 0;
  for (const run of text.match(/`{3,}/g) ?? []) longest = Math.max(longest, run.length);
  return "`".repeat(Math.max(3, longest + 1));
}

/** The context text sent ahead of the conversation; empty without terminal output. */
export function contextText(context: AssistantContext): string {
  const output = context.terminalOutput;
  if (!output) return "";
  const recent = output.slice(-CONTEXT_LIMIT);
  const fence = fenceFor(recent);
  return `${CONTEXT_HEADING}\n${fence}\n${recent}\n${fence}`;
}
