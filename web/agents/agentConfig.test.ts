import { describe, expect, it } from "vitest";

import {
  agentCliLabel,
  agentDisplayName,
  hasAgentCommand,
  KNOWN_AGENT_CLIS,
  knownAgentCli,
} from "./agentConfig";

describe("agentCliLabel", () => {
  it.each<[string, string | null]>([
    ["claude", "Claude Code"],
    ["  codex --model o3", "Codex"],
    ["CURSOR-AGENT", "Cursor Agent"],
    ["/usr/local/bin/gemini -y", "Gemini CLI"],
    ["C:\\Users\\me\\AppData\\Roaming\\npm\\claude.CMD", "Claude Code"],
    ["agy.exe", "Antigravity"],
    ["aider.ps1 --yes", "Aider"],
    ["droid.bat", "Droid"],
    ['"/opt/tools/opencode"', "OpenCode"],
    ["'amp'", "Amp"],
    ["npx @openai/codex", "Codex"],
    ["PNPM dlx", null],
    ["bunx copilot", "GitHub Copilot"],
    ["npx", null],
    // Only one extension is dropped, and only the listed ones.
    ["claude.exe.exe", null],
    ["claude.sh", null],
    ["claudex", null],
    // An environment prefix is the first word, so nothing is recognised.
    ["FOO=1 claude", null],
    ["", null],
    ["   ", null],
  ])("%j → %j", (line, label) => {
    expect(agentCliLabel(line)).toBe(label);
  });

  it("knows every table row by its own command", () => {
    for (const row of KNOWN_AGENT_CLIS) expect(knownAgentCli(row.command)).toBe(row);
  });

  it("survives a value that is not text", () => {
    expect(agentCliLabel(42 as unknown as string)).toBeNull();
  });
});

it.each<[string, string]>([
  ["claude", "Claude Code"],
  ["codex", "Codex"],
  ["agy", "Antigravity"],
  ["gemini", "Gemini (legacy)"],
  [" aider ", "aider"],
  ["claude --resume", "claude --resume"],
])("agentDisplayName(%j) is %j", (command, name) => {
  expect(agentDisplayName(command)).toBe(name);
});

it.each<[unknown, boolean]>([
  [{ name: "a", cliCommand: "claude" }, true],
  [{ name: "a", cliCommand: "  " }, false],
  [{ name: "a", cliCommand: 7 }, false],
  [undefined, false],
])("hasAgentCommand(%j) is %s", (config, expected) => {
  expect(hasAgentCommand(config as never)).toBe(expected);
});
