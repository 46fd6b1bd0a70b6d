import { execFileSync } from "node:child_process";

import { describe, expect, it } from "vitest";

import {
  type AgentLaunch,
  type AgentLaunchDecision,
  type AgentLaunchState,
  buildAgentLaunch,
  decideAgentLaunch,
  quoteForShell,
  type ShellKind,
  shellKindOf,
} from "./agentLaunch";
import { KNOWN_AGENT_CLIS } from "./agentConfig";

describe("decideAgentLaunch", () => {
  const base = { hasCommand: true, oneShot: false, ledgerHasKey: false, bytesReceived: 0 };
  it.each<[string, Partial<AgentLaunchState> & { waitedMs: number }, AgentLaunchDecision]>([
    ["no command", { hasCommand: false, bytesReceived: 9, waitedMs: 20000 }, skip()],
    ["one-shot already typed", { oneShot: true, ledgerHasKey: true, waitedMs: 500 }, skip()],
    ["ledger ignored when not one-shot", { ledgerHasKey: true, bytesReceived: 3, waitedMs: 500 },
      { action: "type", markOneShot: false }],
    ["silent shell", { waitedMs: 500 }, { action: "wait", markOneShot: false }],
    ["silent until just before fail-open", { oneShot: true, waitedMs: 14999 },
      { action: "wait", markOneShot: false }],
    ["silent shell at fail-open", { oneShot: true, waitedMs: 15000 },
      { action: "type", markOneShot: true }],
    ["output seen", { oneShot: true, bytesReceived: 1, waitedMs: 0 },
      { action: "type", markOneShot: true }],
    ["own fail-open time", { waitedMs: 1000, failOpenMs: 1000 },
      { action: "type", markOneShot: false }],
  ])("%s", (_, state, decision) => {
    expect(decideAgentLaunch({ ...base, ...state })).toEqual(decision);
  });

  function skip(): AgentLaunchDecision {
    return { action: "skip", markOneShot: false };
  }
});

it.each<[string, ShellKind]>([
  ["zsh", "posix"],
  ["wsl.exe", "posix"],
  ["powershell.exe", "powershell"],
  ["C:\\Windows\\System32\\WindowsPowerShell\\v1.0\\PowerShell.EXE", "powershell"],
  ["cmd.exe", "cmd"],
  ["", "posix"],
])("shellKindOf(%j) is %s", (shell, kind) => {
  expect(shellKindOf(shell)).toBe(kind);
});

describe("buildAgentLaunch", () => {
  const flag = (command: string, initialPrompt = ""): AgentLaunch => ({
    command,
    mode: "native-flag",
    initialPrompt,
  });
  const preamble = (command: string, initialPrompt: string): AgentLaunch => ({
    command,
    mode: "prompt-preamble",
    initialPrompt,
  });

  it.each<[string, [string, string | undefined, string | undefined, ShellKind], AgentLaunch]>([
    ["no system prompt", ["codex", undefined, "hi", "posix"],
      { command: "codex", mode: "none", initialPrompt: "hi" }],
    ["a system prompt of only spaces", ["claude --x", "  \n ", "go", "posix"],
      { command: "claude --x", mode: "none", initialPrompt: "go" }],
    ["claude with arguments under zsh", ["claude  --model opus --verbose", "Be brief", "", "posix"],
      flag("claude --append-system-prompt 'Be brief' --model opus --verbose")],
    ["line breaks inside the flag", ["claude", " a\r\nb\n\nc ", "go", "posix"],
      flag("claude --append-system-prompt 'a b  c'", "go")],
    ["single quote under posix", ["Claude", "don't", undefined, "posix"],
      flag("Claude --append-system-prompt 'don'\\''t'")],
    ["shell syntax stays text under posix", ["claude", 'x $(id) `id` "$HOME" \\', "", "posix"],
      flag("claude --append-system-prompt 'x $(id) `id` \"$HOME\" \\'")],
    ["unicode under posix", ["claude", "日本語 ✓ é 🚀", "", "posix"],
      flag("claude --append-system-prompt '日本語 ✓ é 🚀'")],
    ["keys a terminal would act on", ["claude", "a\u0015b\u001b[201~c\u007f\td", "", "posix"],
      flag("claude --append-system-prompt 'a b [201~c  d'")],
    ["$, backticks and quotes under PowerShell",
      ["claude", "cost $5 `t` it's ‘q’", "", "powershell"],
      flag("claude --append-system-prompt 'cost $5 `t` it''s ‘‘q’’'")],
    ["double quotes under PowerShell go in the preamble", ["claude", 'say "hi"', "", "powershell"],
      preamble("claude", '[System instructions]\nsay "hi"')],
    ["claude under cmd", ["claude", "one\ntwo", "Fix it", "cmd"],
      preamble("claude", "[System instructions]\none\ntwo\n\nFix it")],
    ["another CLI", ["claudex", " rules ", undefined, "posix"],
      preamble("claudex", "[System instructions]\nrules")],
    ["typed prompts keep line breaks but lose keys",
      ["codex", "s\r\nt", "a\r\nb\u0003\u0003c", "posix"],
      preamble("codex", "[System instructions]\ns\nt\n\na\nbc")],
    ["a blank initial prompt is nothing to type", ["codex", "", " \n ", "posix"],
      { command: "codex", mode: "none", initialPrompt: "" }],
  ])("%s", (_, [cli, system, initial, kind], expected) => {
    expect(buildAgentLaunch(cli, system, initial, kind)).toEqual(expected);
  });
});

it.each(KNOWN_AGENT_CLIS.flatMap(({ command }) =>
  (["posix", "powershell", "cmd"] as const).map((kind) => [command, kind] as const),
))("the system prompt reaches %s under %s", (command, kind) => {
  const launch = buildAgentLaunch(`${command} --go`, "Rules", "Start", kind);
  if (command === "claude" && kind !== "cmd") {
    expect(launch.mode).toBe("native-flag");
    expect(launch.command).toBe("claude --append-system-prompt 'Rules' --go");
    expect(launch.initialPrompt).toBe("Start");
  } else {
    expect(launch).toEqual({
      command: `${command} --go`,
      mode: "prompt-preamble",
      initialPrompt: "[System instructions]\nRules\n\nStart",
    });
  }
});

describe("quoteForShell", () => {
  const nasty = [
    "it's",
    "'; rm -rf ~; echo '",
    "$(touch /tmp/pwned) `id` ${HOME} $HOME !! \\ \\'",
    "line one\nline two\r\nthree",
    "emoji 🚀 and ünïcödé",
    "* ? [a] ~ # & | ; < > ( ) { }",
  ];

  it.each(nasty)("a posix shell reads %j back as one word", (text) => {
    const out = execFileSync("sh", ["-c", `printf '%s|' ${quoteForShell(text, "posix")}`]);
    expect(out.toString()).toBe(`${text.replace(/\r\n|\n/g, " ").trim()}|`);
  });
});
