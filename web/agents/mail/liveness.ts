// Whether a pane's agent sits at its input prompt, read from its command blocks: mail is
// typed into a pane only then, never into a shell or into a question waiting on the user.
import { agentCliLabel } from "../agentConfig";
import { stripAnsi } from "../../workspace/blocks/ansi";
import type { CommandBlock } from "../../workspace/blocks/types";

export interface Liveness {
  live: boolean;
  /** The agent recognised in a live pane, or null. */
  name: string | null;
}

export const NOT_LIVE: Liveness = { live: false, name: null };

// Shell prompts, each optionally followed by a space and a typed command.
const PROMPTS: readonly RegExp[] = [
  /^PS [A-Za-z]:\\[^>]*>(?:\s(.*))?$/,
  /^[A-Za-z]:\\[^>]*>(?:\s(.*))?$/,
  /^[\w.-]+@[\w.-]+[: ]\s*(?:[~/]\S*)?\s*[$#%](?:\s(.*))?$/,
  /^[~/]\S*\s*[$#%](?:\s(.*))?$/,
];

const INPUT_MARKER = /(?:^|[\s\u2500-\u257f])[>❯›](?=\s|$)/;
const BLOCKING = [
  "enter to confirm",
  "press enter to continue",
  "do you trust",
  "yes, i trust this folder",
  "hooks need review",
  "esc to cancel",
  "(y/n)",
  "[y/n]",
];

type Reading = { kind: "shell" } | { kind: "agent"; label: string | null };

/** What the output shows last: a shell prompt, or an agent (named when typed at a prompt). */
function classify(output: string): Reading {
  // The last 200 lines are all that count; a long session need not be split whole.
  const lines = output
    .slice(-60_000)
    .split("\n")
    .map((line) => line.trim())
    .filter((line) => /[\p{L}\p{N}]/u.test(line))
    .slice(-200);
  for (let i = lines.length - 1; i >= 0; i -= 1) {
    const line = lines[i]!;
    const match = PROMPTS.map((p) => p.exec(line)).find((m) => m !== null);
    if (!match) continue;
    const command = (match[1] ?? "").trim();
    if (command === "") return { kind: "shell" };
    const label = agentCliLabel(command);
    return label && i < lines.length - 1 ? { kind: "agent", label } : { kind: "shell" };
  }
  return { kind: "agent", label: null };
}

export function liveness(blocks: readonly CommandBlock[]): Liveness {
  const used = blocks.filter((b) => b.command.trim() !== "" || b.output.trim() !== "");
  const block = used[0];
  if (used.length !== 1 || !block || block.state !== "running" || block.awaitingInput) return NOT_LIVE;
  const output = stripAnsi(block.output);
  const reading = classify(output);
  if (reading.kind !== "agent") return NOT_LIVE;
  const tail = output.slice(-220).toLowerCase();
  if (!INPUT_MARKER.test(output.slice(-400)) || BLOCKING.some((text) => tail.includes(text))) {
    return NOT_LIVE;
  }
  return { live: true, name: reading.label ?? agentCliLabel(block.command) };
}
