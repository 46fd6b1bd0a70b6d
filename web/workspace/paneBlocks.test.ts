import { beforeEach, expect, it, vi } from "vitest";

import type { CommandBlock } from "./blocks/types";
import {
  clearPaneBlocks,
  isPaneWorkingById,
  paneBlocks,
  setPaneBlocks,
  usePaneBlocks,
} from "./paneBlocks";

const block = (state: CommandBlock["state"], command = "make"): CommandBlock => ({
  id: `b-${command}`,
  command,
  output: "…",
  rawOutput: "…",
  state,
  exitCode: state === "done" ? 0 : null,
  startedAt: 0,
  endedAt: state === "done" ? 1 : null,
  telemetry: null,
  awaitingInput: false,
});

beforeEach(() => usePaneBlocks.setState({ byPane: {} }));

it("keeps each pane's latest snapshot, notifies only on change, and forgets unmounted panes", () => {
  const listener = vi.fn();
  const unsubscribe = usePaneBlocks.subscribe(listener);
  const running = [block("running")];
  setPaneBlocks("pane-1", running);
  setPaneBlocks("pane-1", running);
  setPaneBlocks("pane-2", [block("done")]);
  expect(listener).toHaveBeenCalledTimes(2);
  expect([isPaneWorkingById("pane-1"), isPaneWorkingById("pane-2")]).toEqual([true, false]);
  expect(isPaneWorkingById("pane-unknown")).toBe(false);

  clearPaneBlocks("pane-1");
  clearPaneBlocks("pane-1");
  expect(listener).toHaveBeenCalledTimes(3);
  expect(paneBlocks("pane-1")).toEqual([]);
  unsubscribe();
});
