import { expect, it } from "vitest";

import { makeBlock } from "../../workspace/blocks/testBlocks";
import type { CommandBlock } from "../../workspace/blocks/types";
import { liveness } from "./liveness";

const running = (command: string, output: string, extra: Partial<CommandBlock> = {}) =>
  makeBlock({ command, output, state: "running", exitCode: null, endedAt: null, ...extra });
const PROMPT = "Claude Code v2\n  ? for shortcuts\n────────\n❯ ";
const placeholder = makeBlock({ command: "", output: "", state: "running" });

it.each<[string, CommandBlock[], { live: boolean; name: string | null }]>([
  ["an agent at its prompt", [running("claude", PROMPT), placeholder], { live: true, name: "Claude Code" }],
  ["an unknown agent at a › prompt", [running("./my-agent", "Ready\n› ")], { live: true, name: null }],
  ["escape sequences around the marker", [running("codex", "Ready\n\u001b[1m>\u001b[0m ")],
    { live: true, name: "Codex" }],
  ["an agent started at a shell prompt inside the block", [running("zsh", "~/p $ codex\nReady\n> ")],
    { live: true, name: "Codex" }],
  ["a shell prompt last", [running("zsh", "Ready\n> \n~/p $ ")], { live: false, name: null }],
  ["a command typed at a shell prompt", [running("zsh", "> \nuser@host:~/p$ ls")], { live: false, name: null }],
  ["a busy agent", [running("claude", `${PROMPT}\n${"✢ Working on step (esc to interrupt)\n".repeat(12)}`)],
    { live: false, name: null }],
  ["a question", [running("claude", "Do you want to proceed?\n❯ 1. Yes\n  2. No", { awaitingInput: true })],
    { live: false, name: null }],
  ["a trust prompt", [running("claude", "Do you trust the files in this folder?\n> ")], { live: false, name: null }],
  ["an ended agent", [makeBlock({ command: "claude", output: PROMPT })], { live: false, name: null }],
  ["two sessions", [makeBlock({ command: "ls" }), running("claude", PROMPT)], { live: false, name: null }],
  ["no blocks", [], { live: false, name: null }],
])("%s", (_case, blocks, expected) => {
  expect(liveness(blocks)).toEqual(expected);
});
