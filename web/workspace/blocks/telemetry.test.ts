import { expect, it } from "vitest";

import { computeTelemetry } from "./telemetry";

it.each([
  ["a step", "Explore · 12 tool uses · 3.4k tokens", {
    steps: [{ label: "Explore", toolUses: 12, tokens: "3.4k" }], working: false,
  }],
  ["tokens before tool uses, bare label", "· 1.2 M tokens | 1 tool use", {
    steps: [{ label: "step", toolUses: 1, tokens: "1.2M" }], working: false,
  }],
  ["later shell count wins", "Ran 1 shell command\nRan 4 shell commands\n", {
    shellCommands: 4, steps: [], working: false,
  }],
  ["auto mode, background, busy", "⏵⏵ auto mode on · 2 background\n✻ Working… (12s", {
    autoMode: true, background: 2, steps: [], working: true,
  }],
  ["nothing telemetric", "Thinking… (3s · esc to interrupt)", null],
])("%s", (_, output, telemetry) => {
  expect(computeTelemetry(output)).toEqual(telemetry);
});

it("keeps the last 40 steps and reads only the end of the output", () => {
  const steps = Array.from({ length: 45 }, (_, i) => `Task ${i} · ${i} tool uses`).join("\n");
  const telemetry = computeTelemetry(`Ran 9 shell commands\n${"x".repeat(16_000)}\n${steps}`);
  expect(telemetry?.shellCommands).toBeUndefined();
  expect(telemetry?.steps).toHaveLength(40);
  expect(telemetry?.steps[0]).toEqual({ label: "Task 5", toolUses: 5 });
});
