import { expect, it } from "vitest";

import {
  blockStatusIcon,
  blocksContext,
  formatDuration,
  outputView,
  telemetryStrip,
} from "./present";
import { makeBlock as block } from "./testBlocks";
import type { CommandBlock } from "./types";

it.each([
  [0.4, "0ms"],
  [999.4, "999ms"],
  [999.6, "1.0s"],
  [12_345, "12.3s"],
  [60_000, "1m 0s"],
  [119_600, "2m 0s"],
  [245_000, "4m 5s"],
  [-5, "0ms"],
  [Number.NaN, "0ms"],
])("formatDuration(%s) = %s", (ms, text) => {
  expect(formatDuration(ms)).toBe(text);
});

it.each<[Partial<CommandBlock>, string]>([
  [{ state: "running", endedAt: null }, "running"],
  [{ exitCode: 0 }, "success"],
  [{ exitCode: null }, "unknown"],
  [{ exitCode: 2 }, "failure"],
])("status icon of %j", (extra, icon) => {
  expect(blockStatusIcon(block(extra))).toBe(icon);
});

it("telemetry strip texts", () => {
  expect(
    telemetryStrip({
      shellCommands: 1,
      steps: [{ label: "Explore", toolUses: 1, tokens: "3.4k" }, { label: "Plan", toolUses: 12 }],
      autoMode: true,
      background: 2,
      working: true,
    }),
  ).toEqual({
    shellCommands: "Ran 1 shell command",
    working: true,
    steps: ["Explore · 1 tool use · 3.4k tokens", "Plan · 12 tool uses"],
    autoMode: "auto mode on (shift+tab to cycle)",
    background: "2 background",
  });
  expect(telemetryStrip({ shellCommands: 3, steps: [], working: false }).shellCommands).toBe(
    "Ran 3 shell commands",
  );
});

it.each([
  ["", 0, false],
  ["a\nb\n\n  ", 2, false],
  [`${"l\n".repeat(21)}`, 21, true],
])("outputView of %j", (output, lines, collapsed) => {
  expect(outputView(output)).toMatchObject({ lines, collapsedByDefault: collapsed });
});

it("renders blocks for the assistant, cut to the last 12 000 characters", () => {
  const blocks = [block({ command: "ls", output: "a\n" }), block({ command: "pwd", output: "/w" })];
  expect(blocksContext(blocks)).toBe("$ ls\na\n\n\n$ pwd\n/w");
  const long = blocksContext([block({ output: "x".repeat(20_000) + "END" })]);
  expect([long.length, long.endsWith("END")]).toEqual([12_000, true]);
});
