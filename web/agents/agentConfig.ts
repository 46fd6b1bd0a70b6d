// The agent a pane runs, and how a command line is recognised as one of the known agent CLIs.

import type { AgentConfig } from "../workspace/records";

// The pane record owns the type; agent code imports it from here.
export type { AgentConfig };

export interface KnownAgentCli {
  readonly command: string;
  readonly label: string;
}

export const KNOWN_AGENT_CLIS: readonly KnownAgentCli[] = [
  { command: "tarsel", label: "Tarsel Harness" },
  { command: "claude", label: "Claude Code" },
  { command: "codex", label: "Codex" },
  { command: "grok", label: "Grok Build" },
  { command: "gemini", label: "Gemini CLI" },
  { command: "agy", label: "Antigravity" },
  { command: "copilot", label: "GitHub Copilot" },
  { command: "droid", label: "Droid" },
  { command: "opencode", label: "OpenCode" },
  { command: "dsh", label: "DeepSeek Harness" },
  { command: "amp", label: "Amp" },
  { command: "aider", label: "Aider" },
  { command: "cursor-agent", label: "Cursor Agent" },
];

/** Offered beside every field where a CLI command is entered. */
export const QUICK_PICK_CLIS: readonly string[] = ["claude", "codex", "agy"];

const DISPLAY_NAMES: ReadonlyMap<string, string> = new Map([
  ["claude", "Claude Code"],
  ["codex", "Codex"],
  ["agy", "Antigravity"],
  ["gemini", "Gemini (legacy)"],
]);

// Package runners put the tool's name in the second word.
const RUNNERS = new Set(["npx", "pnpm", "bunx"]);

/** The known agent CLI a command line starts, or null: "npx @x/Claude.EXE --y" is claude. */
export function knownAgentCli(commandLine: string): KnownAgentCli | null {
  if (typeof commandLine !== "string") return null;
  const words = commandLine.trim().split(/\s+/);
  let word = words[0] ?? "";
  if (RUNNERS.has(word.toLowerCase())) word = words[1] ?? "";
  word = word.replace(/^["']/, "").replace(/["']$/, "");
  word = word.slice(Math.max(word.lastIndexOf("/"), word.lastIndexOf("\\")) + 1);
  const tool = word.replace(/\.(exe|cmd|bat|ps1)$/i, "").toLowerCase();
  if (tool === "") return null;
  return KNOWN_AGENT_CLIS.find((row) => row.command === tool) ?? null;
}

/** The label of the agent a command line starts ("Claude Code"), or null. */
export function agentCliLabel(commandLine: string): string | null {
  return knownAgentCli(commandLine)?.label ?? null;
}

/** The name that pre-fills an agent's name field for a command. */
export function agentDisplayName(command: string): string {
  const trimmed = command.trim();
  return DISPLAY_NAMES.get(trimmed) ?? trimmed;
}

/** Whether a pane with this configuration types an agent command at start. */
export function hasAgentCommand(
  config: AgentConfig | null | undefined,
): config is AgentConfig {
  return typeof config?.cliCommand === "string" && config.cliCommand.trim() !== "";
}
