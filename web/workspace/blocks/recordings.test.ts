// Replays real bash and zsh sessions (recorded by recordings/record.ts) through the
// parser, as recorded and cut into other chunk sizes.
import { readdirSync, readFileSync } from "node:fs";
import { describe, expect, it } from "vitest";

import { fromFirstMark } from "../terminal/shells";
import { BlockParser } from "./parser";
import { replaySession } from "./recordings/replay";
import type { Recording, SessionEvent } from "./recordings/session";
import type { CommandBlock } from "./types";

const DIR = new URL("./recordings/", import.meta.url);
const recordings: [string, Recording][] = readdirSync(DIR)
  .filter((name) => name.endsWith(".json"))
  .map((name) => [name, JSON.parse(readFileSync(new URL(name, DIR), "utf8")) as Recording]);

interface Expected {
  command: string;
  output: string | Record<string, string>;
  exitCode: number;
  previewUrl?: string;
  /** The block asked the user something while it ran. */
  asked?: boolean;
}

const EXPECTED: Expected[] = [
  { command: "echo hello", output: "hello\n", exitCode: 0 },
  { command: "false", output: "", exitCode: 1 },
  { command: "printf 'a\\nb\\n'", output: "a\nb\n", exitCode: 0 },
  { command: "printf 'one'; sleep 0.3; printf ' two\\n'", output: "one two\n", exitCode: 0 },
  { command: 'for i in 1 2; do\necho "n$i"\ndone', output: "n1\nn2\n", exitCode: 0 },
  {
    command: "seq 1 3000",
    output: Array.from({ length: 3000 }, (_, i) => `${i + 1}\n`).join(""),
    exitCode: 0,
  },
  {
    command: 'echo "Local: http://0.0.0.0:5173/"',
    output: "Local: http://0.0.0.0:5173/\n",
    exitCode: 0,
    previewUrl: "http://localhost:5173/",
  },
  {
    command: "printf 'Continue? [y/N] '; read -r answer",
    output: "Continue? [y/N] n\n",
    exitCode: 0,
    asked: true,
  },
  // The exit code of the last block comes from the process exit.
  { command: "exit", output: { "bash.json": "logout\n", "zsh.json": "" }, exitCode: 0 },
];

/** Consecutive output events joined, then cut into pieces of `size` characters. */
function rechunk(events: SessionEvent[], size: number): SessionEvent[] {
  const result: SessionEvent[] = [];
  let text = "";
  const flush = () => {
    for (let i = 0; i < text.length; i += size) result.push({ output: text.slice(i, i + size) });
    text = "";
  };
  for (const event of events) {
    if ("output" in event) {
      text += event.output;
      continue;
    }
    flush();
    result.push(event);
  }
  flush();
  return result;
}

function replay(events: SessionEvent[]): { blocks: CommandBlock[]; asked: Set<string> } {
  let clock = 0;
  const parser = new BlockParser({ integration: true, now: () => (clock += 1) });
  const asked = new Set<string>();
  parser.onChange(({ blocks }) => {
    for (const block of blocks) if (block.awaitingInput) asked.add(block.command);
  });
  replaySession(parser, events);
  expect(parser.hasSeenMarkers()).toBe(true);
  return { blocks: parser.snapshot().blocks, asked };
}

describe.each(recordings)("%s", (name, recording) => {
  it.each([
    ["as recorded", 0],
    ["in 1-character chunks", 1],
    ["in 1000-character chunks", 1000],
  ])("gives the expected blocks %s", (_, size) => {
    const events = size === 0 ? recording.events : rechunk(recording.events, size);
    const { blocks, asked } = replay(events);
    expect(blocks.map((b) => [b.command, b.output, b.exitCode, b.state, b.previewUrl])).toEqual(
      EXPECTED.map((e) => [
        e.command,
        typeof e.output === "string" ? e.output : e.output[name],
        e.exitCode,
        "done",
        e.previewUrl,
      ]),
    );
    expect([...asked]).toEqual(EXPECTED.filter((e) => e.asked).map((e) => e.command));
  }, 30_000); // a whole recording one character at a time takes seconds on a busy machine

  it("hides the echo of the injected line until the first mark", () => {
    const output = recording.events.map((e) => ("output" in e ? e.output : "")).join("");
    expect(output).toContain("__tarsel_integrated");
    const shown = fromFirstMark(output);
    expect(shown.startsWith("\x1b]133;")).toBe(true);
    expect(shown).not.toContain("__tarsel_integrated");
  });
});
