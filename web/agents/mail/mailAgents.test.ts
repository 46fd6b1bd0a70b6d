import { describe, expect, it } from "vitest";

import { agent, pane, tab } from "../../workspace/testFixtures";
import { NOT_LIVE, type Liveness } from "./liveness";
import { handleBase, mailAgents } from "./mailAgents";

it.each([
  ["Claude Code", "claude"],
  ["  Codex ", "codex"],
  ["GPT-5.1 reviewer", "gpt51"],
  ["Ünïcode", "ncode"],
  ["!!!", "agent"],
  ["", "agent"],
])("the handle base of %j is %j", (name, base) => {
  expect(handleBase(name)).toBe(base);
});

describe("mail agents", () => {
  const liveOf = (live: Record<string, Liveness>) => (id: string) => live[id] ?? NOT_LIVE;

  it("number handles per base across tabs, skip unnamed and non-terminal panes, and fill in the folder", () => {
    const tabs = [
      tab("quad", [
        agent("p1", { name: "Claude" }),
        pane("p2"),
        agent("p3", { name: "Codex" }),
        { ...agent("p4", { name: "Claude" }), kind: "browser" as const },
      ], { id: "t1", color: "blue" }),
      tab("split", [agent("p5", { name: "claude 2" }), pane("p6", { cwd: "/w/x/" })], { id: "t2" }),
    ];
    const agents = mailAgents(tabs, liveOf({ p1: { live: true, name: "Claude Code" },
      p6: { live: true, name: "Gemini CLI" } }), "/home/u");
    expect(agents.map((a) => [a.paneId, a.handle, a.name, a.cwd, a.live, a.color])).toEqual([
      ["p1", "claude-1", "Claude", "/home/u", true, "blue"],
      ["p3", "codex-1", "Codex", "/home/u", false, "blue"],
      ["p5", "claude-2", "claude 2", "/home/u", false, "orange"],
      ["p6", "gemini-1", "Gemini CLI", "/w/x", true, "orange"],
    ]);
  });

  it("renumber the handles after a closed pane", () => {
    const panes = [agent("p1", { name: "Claude" }), agent("p2", { name: "Claude" })];
    expect(mailAgents([tab("split", panes)], liveOf({}), "/h").map((a) => a.handle)).toEqual(["claude-1", "claude-2"]);
    const after = mailAgents([tab("single", panes.slice(1))], liveOf({}), "/h");
    expect(after.map((a) => [a.paneId, a.handle])).toEqual([["p2", "claude-1"]]);
  });
});
