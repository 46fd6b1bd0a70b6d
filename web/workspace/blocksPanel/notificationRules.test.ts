import { describe, expect, it } from "vitest";

import { makeBlock } from "../blocks/testBlocks";
import type { CommandBlock } from "../blocks/types";
import { attentionOf, notificationFor, type NotifyContext } from "./notificationRules";

const block = (extra: Partial<CommandBlock> = {}): CommandBlock =>
  makeBlock({ command: "claude", state: "running", exitCode: null, endedAt: null, ...extra });

const running = block();
const asking = block({ awaitingInput: true });
const ended = (ms: number, extra: Partial<CommandBlock> = {}) =>
  block({ state: "done", exitCode: 0, endedAt: ms, ...extra });

const claude = { name: "Claude Code" };
const base: NotifyContext = { enabled: true, inView: false, agent: claude, tabTitle: "api" };
const plain: Partial<NotifyContext> = { agent: undefined };

const needsInput = { title: "Claude Code needs your input", body: "api" };
const finished = { title: "Claude Code finished", body: "api" };

describe("notificationFor", () => {
  it.each<[string, CommandBlock[] | null, CommandBlock[], Partial<NotifyContext>, object | null]>([
    ["an agent starts waiting on the user", [running], [asking], {}, needsInput],
    ["a newer block asks", [ended(10)], [ended(10), { ...asking, id: "blk-2" }], {}, needsInput],
    ["still waiting: notified once already", [asking], [asking], {}, null],
    ["the first snapshot of a pane", null, [asking], {}, null],
    ["an empty list", [running], [], {}, null],
    ["notifications are off", [running], [asking], { enabled: false }, null],
    ["the pane is in view in a focused window", [running], [asking], { inView: true }, null],
    ["a plain terminal asks", [running], [asking], plain,
      { title: "A terminal needs your input", body: "api" }],
    ["an agent without a name asks", [running], [asking], { agent: { name: "" } },
      { title: "A terminal needs your input", body: "api" }],
    ["an untitled tab", [running], [asking], { tabTitle: "" },
      { title: "Claude Code needs your input", body: "Tarsel" }],
    ["the sound the user wants", [running], [asking], { sound: "message-new-instant" },
      { ...needsInput, sound: "message-new-instant" }],
    ["an agent run of 30 s ends", [running], [ended(30_000)], {}, finished],
    ["an agent run of 29.999 s ends", [running], [ended(29_999)], {}, null],
    ["a long run ends while the pane is in view", [running], [ended(60_000)], { inView: true },
      null],
    ["a long run ends in a plain terminal", [running], [ended(60_000)], plain, null],
    ["the block was already done", [ended(60_000)], [ended(60_000)], {}, null],
    ["a different block ended", [running], [ended(60_000, { id: "blk-2" })], {}, null],
  ])("%s", (_, before, blocks, context, expected) => {
    const previous = before === null ? undefined : attentionOf(before);
    expect(notificationFor(previous, blocks, { ...base, ...context })).toEqual(expected);
  });

  // An agent's session as its snapshots come: started, idle, working on a request, idle again.
  const idle = block({ agent: true, agentIdle: true });
  const busy = block({ agent: true, agentIdle: false });
  it.each<[string, CommandBlock[][], Partial<NotifyContext>, (object | null)[]]>([
    ["back at its prompt after a request", [[busy], [idle], [busy], [idle]], {},
      [null, null, finished]],
    ["its first prompt after starting", [[busy], [idle]], {}, [null]],
    ["back at its prompt while in view", [[idle], [busy], [idle]], { inView: true },
      [null, null]],
    ["a new agent block idles", [[idle], [busy], [{ ...idle, id: "blk-2" }]], {},
      [null, null]],
  ])("an agent %s", (_, snapshots, context, expected) => {
    let previous = attentionOf(snapshots[0]!);
    const sent = snapshots.slice(1).map((blocks) => {
      const notification = notificationFor(previous, blocks, { ...base, ...context });
      previous = attentionOf(blocks, previous);
      return notification;
    });
    expect(sent).toEqual(expected);
  });
});

describe("attentionOf", () => {
  it("reads the last block, and nothing from an empty list", () => {
    expect(attentionOf([ended(5), asking])).toEqual({
      lastBlockId: asking.id,
      awaiting: true,
      running: true,
      idle: false,
      idleSeen: false,
    });
    expect(attentionOf([])).toEqual({
      lastBlockId: null,
      awaiting: false,
      running: false,
      idle: false,
      idleSeen: false,
    });
  });
});
