import { describe, expect, it } from "vitest";

import { makeBlock as block } from "../blocks/testBlocks";
import type { CommandBlock } from "../blocks/types";
import { agent, pane, tab } from "../testFixtures";
import { tabActivity, type TabActivity } from "./tabActivity";

const running = block({ state: "running", exitCode: null, endedAt: null });
const failed = block({ exitCode: 2 });
const waiting = block({ state: "running", exitCode: null, endedAt: null, awaitingInput: true });
const unknownExit = block({ exitCode: null });

describe("tabActivity", () => {
  const panes = [agent("a1"), agent("a2"), pane("t1")];
  it.each<[string, Record<string, CommandBlock[]>, TabActivity]>([
    ["no blocks anywhere", {}, { dot: "idle", working: 0 }],
    ["agents finished cleanly", { a1: [block()], a2: [unknownExit] }, { dot: "idle", working: 0 }],
    ["one agent works", { a1: [running] }, { dot: "busy", working: 1 }],
    ["two agents work", { a1: [running], a2: [running] }, { dot: "busy", working: 2 }],
    ["an agent failed, the other works", { a1: [failed], a2: [running] },
      { dot: "alert", working: 1 }],
    ["an agent waits for input", { a2: [waiting] }, { dot: "alert", working: 1 }],
    ["an old failure no longer counts", { a1: [failed, block()] }, { dot: "idle", working: 0 }],
    ["plain terminals never colour the dot", { t1: [failed] }, { dot: "idle", working: 0 }],
    ["nor count as working", { t1: [running] }, { dot: "idle", working: 0 }],
  ])("%s", (_case, byPane, expected) => {
    expect(tabActivity(tab("quad", panes), byPane)).toEqual(expected);
  });
});
