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

describe("paneStatus", () => {
  it.each<[string, CommandBlock[], PaneStatus]>([
    ["no blocks", [], { working: false, autoMode: false, needsInput: false, previewUrl: null }],
    ["running command", [block({ state: "running", endedAt: null })],
      { working: true, autoMode: false, needsInput: false, previewUrl: null }],
    ["empty placeholder", [block({ state: "running", command: " ", output: "\n" })],
      { working: false, autoMode: false, needsInput: false, previewUrl: null }],
    ["done but telemetry working, auto mode",
      [block({ telemetry: telemetry({ working: true, autoMode: true }) })],
      { working: true, autoMode: true, needsInput: false, previewUrl: null }],
    ["newest address from an older block, waiting on the user",
      [block({ previewUrl: "http://localhost:1/" }), block({ previewUrl: "http://localhost:2/" }),
        block({ state: "running", awaitingInput: true })],
      { working: true, autoMode: false, needsInput: true, previewUrl: "http://localhost:2/" }],
  ])("%s", (_, blocks, status) => {
    expect(paneStatus(blocks)).toEqual(status);
    expect(isPaneWorking(blocks)).toBe(status.working);
  });
});

it.each<[Partial<PaneStatus>, string, ReturnType<typeof statusDot>]>([
  [{ needsInput: true, working: true }, "needs you", { role: "accent-orange", pulsing: true }],
  [{ working: true, autoMode: true }, "working…", { role: "success", pulsing: true }],
  [{ autoMode: true }, "auto mode on", { role: "text-dim", pulsing: false }],
  [{}, "ready", { role: "text-dim", pulsing: false }],
])("footer of %j", (partial, word, dot) => {
  const status = {
    working: false,
    autoMode: false,
    needsInput: false,
    previewUrl: null,
    ...partial,
  };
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
