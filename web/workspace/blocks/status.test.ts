import { describe, expect, it } from "vitest";

import {
  isPaneWorking,
  paneBorderColor,
  paneStatus,
  paneStatusWord,
  statusDot,
  type PaneStatus,
} from "./status";
import { makeBlock as block } from "./testBlocks";
import type { BlockTelemetry, CommandBlock } from "./types";

const telemetry = (extra: Partial<BlockTelemetry>): BlockTelemetry => ({
  steps: [],
  working: false,
  ...extra,
});

const quiet: PaneStatus = {
  working: false,
  autoMode: false,
  needsInput: false,
  previewUrl: null,
  agentIdle: false,
  agentExit: null,
};

describe("paneStatus", () => {
  it.each<[string, CommandBlock[], PaneStatus]>([
    ["no blocks", [], quiet],
    ["running command", [block({ state: "running", endedAt: null })],
      { ...quiet, working: true }],
    ["empty placeholder", [block({ state: "running", command: " ", output: "\n" })], quiet],
    ["done but telemetry working, auto mode",
      [block({ telemetry: telemetry({ working: true, autoMode: true }) })],
      { ...quiet, working: true, autoMode: true }],
    ["newest address from an older block, waiting on the user",
      [block({ previewUrl: "http://localhost:1/" }), block({ previewUrl: "http://localhost:2/" }),
        block({ state: "running", awaitingInput: true })],
      { ...quiet, working: true, needsInput: true, previewUrl: "http://localhost:2/" }],
    ["an agent back at its prompt is not working",
      [block({ state: "running", agent: true, agentIdle: true })], { ...quiet, agentIdle: true }],
    ["an agent that ended", [block({ agent: true, exitCode: 127 })],
      { ...quiet, agentExit: { code: 127 } }],
    ["a command after the agent ended", [block({ agent: true }), block()], quiet],
  ])("%s", (_, blocks, status) => {
    expect(paneStatus(blocks)).toEqual(status);
    expect(isPaneWorking(blocks)).toBe(status.working);
  });
});

it.each<[Partial<PaneStatus>, string, ReturnType<typeof statusDot>]>([
  [{ needsInput: true, working: true }, "needs you", { role: "accent-orange", pulsing: true }],
  [{ agentIdle: true, autoMode: true }, "idle at its prompt", { role: "text-dim", pulsing: false }],
  [{ agentExit: { code: 0 }, autoMode: true }, "exited", { role: "text-dim", pulsing: false }],
  [{ working: true, autoMode: true }, "working…", { role: "success", pulsing: true }],
  [{ autoMode: true }, "auto mode on", { role: "text-dim", pulsing: false }],
  [{}, "ready", { role: "text-dim", pulsing: false }],
])("footer of %j", (partial, word, dot) => {
  const status = { ...quiet, ...partial };
  expect(paneStatusWord(status)).toBe(word);
  expect(statusDot(status)).toEqual(dot);
});

it.each([
  [true, true, "var(--hv-border-active)"],
  [false, true, "color-mix(in srgb, var(--hv-success) 55%, var(--hv-border))"],
  [false, false, "var(--hv-border)"],
])("border of active=%s working=%s", (active, working, colour) => {
  expect(paneBorderColor(active, working)).toBe(colour);
});
