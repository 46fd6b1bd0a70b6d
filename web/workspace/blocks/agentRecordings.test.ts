// Replays real agent CLI sessions (recorded by recordings/recordAgents.ts) the way a pane sees
// them: the output streams through a terminal and the block parser, the pane reads the screen.
import { readdirSync, readFileSync } from "node:fs";
import { createRequire } from "node:module";
import { describe, expect, it } from "vitest";

import { isAwaitingInput } from "./attention";
import { BlockParser } from "./parser";
import type { AgentRecording } from "./recordings/agentSession";
import { readScreen } from "./screenAttention";
import { screenLines } from "./screenText";

const { Terminal } = createRequire(import.meta.url)(
  "@xterm/headless",
) as typeof import("@xterm/headless");

const DIR = new URL("./recordings/agents/", import.meta.url);
const recordings: [string, AgentRecording][] = readdirSync(DIR)
  .filter((name) => name.endsWith(".json"))
  .map((name) => [name, JSON.parse(readFileSync(new URL(name, DIR), "utf8")) as AgentRecording]);

interface Expected {
  /** The output stream alone says the agent needs the user. */
  streamAsks: boolean;
  /** The screen (and title) say so. */
  screenAsks: boolean;
  /** The agent is back at its input prompt. */
  idle?: true;
  /** The agent ended with this status. */
  exitCode?: number;
}

const EXPECTED: Record<string, Expected> = {
  "claude-offline.json": { streamAsks: false, screenAsks: false, exitCode: 0 },
  // The boxed question is drawn far before the end of the stream.
  "gemini-trust.json": { streamAsks: false, screenAsks: true },
  // A menu of sign-in methods: no question words, a selected numbered choice.
  "gemini-sign-in.json": { streamAsks: false, screenAsks: true },
  "codex-sign-in.json": { streamAsks: true, screenAsks: true },
  // Against a scripted model on the loopback interface: back at its prompt after a reply (its
  // title says so), and at a permission question.
  "claude-idle.json": { streamAsks: false, screenAsks: false, idle: true },
  "claude-permission.json": { streamAsks: true, screenAsks: true },
};

const A = "\x1b]133;A\x07";
const B = "\x1b]133;B\x07";
const C = "\x1b]133;C\x07";

/** Streams the recording through a terminal of its size and a parser, as a pane does. */
async function replay(recording: AgentRecording) {
  const terminal = new Terminal({
    cols: recording.cols,
    rows: recording.rows,
    allowProposedApi: true,
  });
  let title = "";
  terminal.onTitleChange((text) => (title = text));
  const parser = new BlockParser({ integration: true });
  parser.push(`${A}$ ${B}`);
  parser.launchAgent(recording.command);
  parser.push(`${recording.command}\r\n${C}`);
  let exit: number | null | undefined;
  for (const event of recording.events) {
    if ("output" in event) {
      terminal.write(event.output);
      parser.push(event.output);
    } else if ("exit" in event) {
      exit = event.exit;
    }
  }
  await new Promise<void>((resolve) => terminal.write("", resolve));
  const lines = screenLines(terminal);
  const reading = readScreen(lines, title, true);
  parser.setScreen(reading);
  const streamAsks = isAwaitingInput(parser.snapshot().blocks[0]!.output);
  if (exit !== undefined) parser.push(`\x1b]133;D;${exit}\x07${A}$ ${B}`);
  const [block] = parser.snapshot().blocks;
  terminal.dispose();
  return { lines, titles: title, block: block!, streamAsks };
}

it("every recording has its expectations", () => {
  expect(recordings.map(([name]) => name).sort()).toEqual(Object.keys(EXPECTED).sort());
});

describe.each(recordings)("%s", (name, recording) => {
  const expected = EXPECTED[name]!;

  it("draws the screen the recorder saw", async () => {
    expect((await replay(recording)).lines).toEqual(recording.screen);
  });

  it("tells from the screen whether the agent needs the user, and ends with the agent", async () => {
    const { block, streamAsks } = await replay(recording);
    expect(streamAsks).toBe(expected.streamAsks);
    expect(block.agent).toBe(true);
    if (expected.exitCode === undefined) {
      expect([block.state, block.awaitingInput, block.agentIdle]).toEqual([
        "running",
        expected.screenAsks,
        expected.idle === true,
      ]);
    } else {
      expect([block.state, block.exitCode, block.awaitingInput]).toEqual([
        "done",
        expected.exitCode,
        false,
      ]);
    }
  });
});
