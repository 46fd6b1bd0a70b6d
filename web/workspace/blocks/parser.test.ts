import { describe, expect, it } from "vitest";

import {
  BASH_INTEGRATION,
  powershellDotSourceLine,
  powershellInlineLine,
} from "../terminal/shells";
import { BlockParser, MAX_BLOCKS, MAX_OUTPUT, type BlockParserOptions } from "./parser";
import type { CommandBlock } from "./types";

const A = "\x1b]133;A\x07";
const B = "\x1b]133;B\x07";
const C = "\x1b]133;C\x07";
const D = (code = "0") => `\x1b]133;D;${code}\x07`;
const PROMPT = `${A}user@host % ${B}`;
const PS_PROMPT = (code = 0) => `${D(String(code))}${A}work > ${B}${C}`;

type Step =
  | string
  | { typed: string }
  | { exit: number | null }
  | { session: string }
  | { agent: string }
  | { screen: string[]; idle?: boolean };

interface Case {
  name: string;
  options?: Partial<BlockParserOptions>;
  steps: Step[];
  blocks: Partial<CommandBlock>[];
}

function makeParser(options: Partial<BlockParserOptions> = {}): BlockParser {
  let clock = 1000;
  return new BlockParser({ integration: true, now: () => (clock += 10), ...options });
}

function run(parser: BlockParser, steps: Step[]): CommandBlock[] {
  for (const step of steps) {
    if (typeof step === "string") parser.push(step);
    else if ("typed" in step) parser.setTypedCommand(step.typed);
    else if ("exit" in step) parser.processExited(step.exit);
    else if ("agent" in step) parser.launchAgent(step.agent);
    else if ("screen" in step) {
      parser.setScreen({ questions: step.screen, agentIdle: step.idle ?? false });
    } else parser.beginSessionBlock(step.session);
  }
  return parser.snapshot().blocks;
}

const marked: Case[] = [
  {
    name: "without marks an agent gets a session block that lasts until the process ends",
    steps: ["$ ", { agent: "claude" }, "c\bclaude\r\nhi", { screen: [], idle: true }],
    blocks: [{ command: "claude", output: "claude\nhi", state: "running", agentIdle: true }],
  },
  {
    name: "a question on screen asks; one shown before the block began does not",
    steps: [{ screen: ["1:old question"] }, PROMPT, { typed: "gemini" }, C, "drawn",
      { screen: ["1:old question"] }, { screen: ["1:old question", "5:press enter to continue"] }],
    blocks: [{ command: "gemini", state: "running", awaitingInput: true }],
  },
  {
    name: "a question gone from the screen no longer asks",
    steps: [PROMPT, { typed: "gemini" }, C, { screen: ["title:✋  Action Required"] }, "x",
      { screen: [] }],
    blocks: [{ command: "gemini", state: "running", awaitingInput: false }],
  },
  {
    name: "zsh: C, hello, D;0",
    steps: [PROMPT, { typed: "echo hello" }, "echo hello\r\n", C, "hello", D("0"), PROMPT],
    blocks: [{ command: "echo hello", output: "hello", exitCode: 0, state: "done" }],
  },
  {
    name: "marks ended by ST, exit code 1",
    steps: [{ typed: "false" }, "\x1b]133;C\x1b\\", "\x1b]133;D;1\x1b\\"],
    blocks: [{ command: "false", output: "", exitCode: 1, state: "done" }],
  },
  {
    name: "non-numeric D parameter",
    steps: [{ typed: "ls" }, C, "a\r\n", D("oops")],
    blocks: [{ command: "ls", output: "a\n", exitCode: null }],
  },
  {
    name: "D without parameter",
    steps: [{ typed: "ls" }, C, "a", "\x1b]133;D\x07"],
    blocks: [{ exitCode: null }],
  },
  {
    name: "marks and sequences split across chunks",
    steps: [{ typed: "make" }, "\x1b]13", "3;C\x07\x1b[3", "1mred\x1b[0m\x1b", "]133;D;", "2\x07"],
    blocks: [{ command: "make", output: "red", rawOutput: "\x1b[31mred\x1b[0m", exitCode: 2 }],
  },
  {
    name: "text outside blocks is dropped",
    steps: ["banner\r\n", PROMPT, "ls\r\n", D("0"), PROMPT],
    blocks: [],
  },
  {
    name: "a second C closes the open block with an unknown exit code",
    steps: [{ typed: "one" }, C, "1", C, "2", D("0")],
    blocks: [
      { command: "one", output: "1", exitCode: null, state: "done" },
      { command: "", output: "2", exitCode: 0 },
    ],
  },
  {
    name: "blank command and blank output are removed",
    steps: [C, " \r\n", D("0")],
    blocks: [],
  },
  {
    name: "the typed bash integration line is removed",
    steps: [{ typed: BASH_INTEGRATION }, C, "\x1b[H\x1b[2J", D("0"), PROMPT],
    blocks: [],
  },
  {
    name: "a 633;E command names the block",
    steps: [C, "hi\r\n", "\x1b]633;E;echo\\x20hi\\\\n;nonce\x07", D("0")],
    blocks: [{ command: "echo hi\\n", output: "hi\n" }],
  },
  {
    name: "an injection named by 633;E is removed",
    steps: [C, `\x1b]633;E;${powershellInlineLine("x")}\x07`, D("0")],
    blocks: [],
  },
  {
    name: "a command typed over several lines is one command",
    steps: [
      PROMPT,
      D("0"),
      { typed: "for i in 1 2; do" },
      { typed: "echo $i" },
      { typed: "done" },
      C,
      "1\r\n2\r\n",
      D("0"),
    ],
    blocks: [{ command: "for i in 1 2; do\necho $i\ndone", output: "1\n2\n" }],
  },
  {
    name: "lines typed at a prompt that ran nothing are forgotten",
    steps: [D("0"), { typed: "# note" }, D("0"), { typed: "pwd" }, C, "/w", D("0")],
    blocks: [{ command: "pwd", output: "/w" }],
  },
  {
    name: "a line typed into a running command with no command names it",
    steps: [C, "prompt? ", { typed: "yes" }, { typed: "no" }, D("0")],
    blocks: [{ command: "yes", output: "prompt? " }],
  },
  {
    name: "needs-you while running, cleared when done",
    steps: [{ typed: "claude" }, C, "Do you want to proceed?\r\n❯ 1. Yes\r\n  2. No\r\n"],
    blocks: [{ state: "running", awaitingInput: true }],
  },
  {
    name: "needs-you cleared by D",
    steps: [{ typed: "claude" }, C, "Continue? [y/N] ", D("0")],
    blocks: [{ state: "done", awaitingInput: false }],
  },
  {
    name: "preview address kept from an earlier chunk, split address joined",
    steps: [{ typed: "npm run dev" }, C, "Local: http://local", "host:5173/\r\n", "ready\r\n"],
    blocks: [{ previewUrl: "http://localhost:5173/" }],
  },
  {
    name: "the exit closes the open block with its code",
    steps: [{ typed: "sleep 9" }, C, "zz", { exit: 130 }],
    blocks: [{ command: "sleep 9", output: "zz", exitCode: 130, state: "done" }],
  },
  {
    name: "the exit keeps an earlier exit code and removes an empty placeholder",
    steps: [{ typed: "true" }, C, "ok", D("0"), PROMPT, C, { exit: 1 }],
    blocks: [{ command: "true", exitCode: 0 }],
  },
  {
    name: "agent session block collects output until exit",
    steps: [{ session: "claude --model x" }, "⠋ Thinking…", { exit: 0 }],
    blocks: [{ command: "claude --model x", output: "⠋ Thinking…", exitCode: 0 }],
  },
];

// Every PowerShell prompt ends in C, so the list ends with the block of the next command.
const NEXT = { command: "", output: "", state: "running" } as const;

const powershell: Case[] = [
  {
    name: "typed line first, then its echo",
    steps: [PS_PROMPT(), { typed: "dir" }, "dir\r\n listing\r\n", PS_PROMPT()],
    blocks: [{ command: "dir", output: " listing\n", exitCode: 0 }],
  },
  {
    name: "echo arrives as typed, before the line",
    steps: [PS_PROMPT(), "d", "\x1b[93mir\x1b[0m", { typed: "dir" }, "\r\nlist\r\n", PS_PROMPT(1)],
    blocks: [{ command: "dir", output: "list\n", exitCode: 1 }],
  },
  {
    name: "echo and output before the typed line",
    steps: [PS_PROMPT(), "dir\r\nlisting\r\n", { typed: "dir" }, "more\r\n", PS_PROMPT()],
    blocks: [{ command: "dir", output: "listing\nmore\n" }],
  },
  {
    name: "no typed line: output after the first echoed line",
    steps: [PS_PROMPT(), "dir\r\nlisting\r\n", PS_PROMPT(1)],
    blocks: [{ command: "", output: "listing\n", exitCode: 1 }],
  },
  {
    name: "the echo wait gives up after three other lines",
    steps: [PS_PROMPT(), { typed: "dir" }, "x1\r\nx2\r\nx3\r\nx4\r\nout\r\n", PS_PROMPT()],
    blocks: [{ command: "dir", output: "out\n" }],
  },
  {
    name: "an agent typed at the prompt's open block",
    steps: [PS_PROMPT(), { agent: "codex" }, "codex\r\nhello\r\n", PS_PROMPT(1)],
    blocks: [{ command: "codex", output: "hello\n", exitCode: 1, agent: true }],
  },
  {
    name: "the dot-sourced integration echo is removed",
    steps: [
      PS_PROMPT(),
      `${powershellDotSourceLine("C:\\Temp\\tarsel-shellint-pane-1.ps1")}\r\n\x1b[2J`,
      PS_PROMPT(),
    ],
    blocks: [],
  },
  {
    name: "a wrapped inline integration echo is removed",
    steps: [
      PS_PROMPT(),
      `${powershellInlineLine("x").replace("Base", "Ba\r\nse")}\r\n`,
      PS_PROMPT(),
    ],
    blocks: [],
  },
];

const heuristic: Case[] = [
  {
    name: "cmd: prompt split inside a chunk",
    steps: ["C:\\work>", { typed: "dir" }, "dir\r\n", " listing\r\n\r\nC:\\wo", "rk>"],
    blocks: [{ command: "dir", output: " listing\n\n", exitCode: null, state: "done" }],
  },
  {
    name: "cmd: command echoed as typed, several prompts in one chunk",
    steps: ["C:\\work>", "e", "cho hi", "\r\nhi\r\n\r\nC:\\work> ver\r\nV1\r\n\r\nC:\\work>"],
    blocks: [
      { command: "echo hi", output: "hi\n\n" },
      { command: "ver", output: "V1\n\n" },
    ],
  },
  {
    name: "cmd: console sequences before the prompt",
    steps: ["C:\\>type a\r\nA\r\n\x1b[?25l\x1b[mC:\\>\x1b[?25h"],
    blocks: [{ command: "type a", output: "A\n" }],
  },
];

describe("BlockParser", () => {
  it.each(marked)("marked: $name", ({ steps, blocks }) => {
    expect(run(makeParser(), steps)).toEqual(blocks.map((b) => expect.objectContaining(b)));
  });

  it.each(powershell)("PowerShell: $name", ({ steps, blocks }) => {
    const parser = makeParser({ echoAfterOutput: true });
    expect(run(parser, steps)).toEqual([...blocks, NEXT].map((b) => expect.objectContaining(b)));
  });

  it.each(heuristic)("heuristic: $name", ({ steps, blocks }) => {
    const parser = makeParser({ integration: false });
    expect(run(parser, steps)).toEqual(blocks.map((b) => expect.objectContaining(b)));
  });

  it("runs an agent launched at a marked prompt as a command that ends with its status", () => {
    const blocks = run(makeParser(), [PROMPT, { agent: "claude" }, "c\bclaude\r\n", C, "Welcome",
      { screen: [], idle: true }, D("127"), PROMPT, { typed: "ls" }, C, "a", D("0")]);
    expect(blocks.map((b) => [b.command, b.output, b.exitCode, b.agent, b.agentIdle])).toEqual([
      ["claude", "Welcome", 127, true, false],
      ["ls", "a", 0, undefined, undefined],
    ]);
  });

  it("keeps the newest 500 blocks of 501 commands", () => {
    const steps = Array.from({ length: MAX_BLOCKS + 1 }, (_, i) => [
      { typed: `cmd ${i}` },
      `${C}out ${i}${D("0")}`,
    ]).flat();
    const blocks = run(makeParser(), steps);
    expect(blocks).toHaveLength(MAX_BLOCKS);
    expect([blocks[0]?.command, blocks.at(-1)?.command]).toEqual(["cmd 1", `cmd ${MAX_BLOCKS}`]);
  });

  it("keeps the last 200 000 characters of output and raw output", () => {
    const text = Array.from({ length: 30_000 }, (_, i) => `${i}\x1b[0m\r\n`).join("");
    const parser = makeParser();
    run(parser, [{ typed: "seq" }, C]);
    for (let i = 0; i < text.length; i += 4096) parser.push(text.slice(i, i + 4096));
    const [block] = parser.snapshot().blocks;
    expect(block?.rawOutput).toBe(text.slice(-MAX_OUTPUT));
    expect(block?.output).toBe(text.replace(/\x1b\[0m|\r/g, "").slice(-MAX_OUTPUT));
  });

  it("reports changes, keeps snapshots unchanged, and names blocks by time and counter", () => {
    const parser = makeParser();
    const seen: number[] = [];
    const stop = parser.onChange((snapshot) => seen.push(snapshot.blocks.length));
    parser.setTypedCommand("ls");
    parser.push(`${C}a`);
    const before = parser.snapshot();
    parser.push("b");
    stop();
    parser.push(D("0"));
    expect(seen).toEqual([1, 1]);
    expect(before.blocks[0]).toMatchObject({ output: "a", state: "running" });
    expect(parser.snapshot().blocks[0]).toMatchObject({ output: "ab", state: "done" });
    expect(before.blocks[0]?.id).toMatch(/^blk-[0-9a-z.]+-[0-9a-z]+$/);
  });

  it("sees markers only from 133 marks", () => {
    const parser = makeParser();
    parser.push("\x1b]633;E;ls\x07plain");
    expect(parser.hasSeenMarkers()).toBe(false);
    parser.push(A);
    expect(parser.hasSeenMarkers()).toBe(true);
  });

  it("ignores input that is not text", () => {
    const parser = makeParser();
    const bad = [undefined, 42, null] as unknown as string[];
    for (const value of bad) {
      parser.push(value);
      parser.setTypedCommand(value);
      parser.beginSessionBlock(value);
    }
    parser.processExited(Number.NaN);
    expect(parser.snapshot().blocks).toEqual([]);
  });
});
