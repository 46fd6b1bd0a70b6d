import { describe, expect, it } from "vitest";

import type { Tab } from "./records";
import { rebuildTab, restoreWorkspace, savedTab, savedTabsFrom, sessionFields } from "./session";
import { agent, pane, tab } from "./testFixtures";

const worktree = { repoPath: "/r", branch: "tarsel/b", path: "/r-worktrees/b" };

describe("savedTab", () => {
  it("keeps kinds, folders and only the agents meant to start again", () => {
    const t = tab(
      "six",
      [
        pane("p1", { respawns: 3 }),
        pane("p2", { cwd: "/w/api", kind: "browser" }),
        agent("a1", { oneShot: false, initialPrompt: "hi", systemPrompt: "be nice" }),
        agent("a2", { oneShot: true }),
        agent("a3"),
        agent("a4", { oneShot: false, cliCommand: "  " }),
      ],
      { color: "blue", projectId: "prj", projectName: "Billing", title: "API", mode: "swarm" },
    );
    t.panes[2] = { ...t.panes[2]!, worktree, cwd: "/w" };
    expect(savedTab(t)).toEqual({
      folder: "/w/api",
      layoutId: "six",
      mode: "swarm",
      projectId: "prj",
      projectName: "Billing",
      title: "API",
      panes: [
        {},
        { kind: "browser", cwd: "/w/api" },
        { cwd: "/w", agent: { name: "Claude Code", cliCommand: "claude" } },
        {},
        { agent: { name: "Claude Code", cliCommand: "claude" } },
        {},
      ],
    });
    expect(savedTab({ ...t, launchFolder: "/launch" }).folder).toBe("/launch");
    expect("folder" in savedTab(tab("single", [pane("p")]))).toBe(false);
  });

  it("records every tab and the index of the active one, the first when the id is stale", () => {
    const tabs: Tab[] = ["t1", "t2", "t3"].map((id) => tab("single", [pane(`${id}p`)], { id }));
    const fields = sessionFields(tabs, "t3");
    expect([fields.lastActiveTab, fields.lastTabs.length]).toEqual([2, 3]);
    expect(fields.lastSession).toEqual(fields.lastTabs[2]);
    expect(sessionFields(tabs, "gone").lastActiveTab).toBe(0);
  });
});

describe("rebuildTab", () => {
  it.each([
    ["an unknown layout", { layoutId: "nine", panes: [{}] }],
    ["a missing layout", { title: "x" }],
    ["an array", [{ layoutId: "quad" }]],
    ["text", "quad"],
    ["null", null],
  ])("drops %s", (_, saved) => {
    expect(rebuildTab(saved)).toBeNull();
  });

  it("fills every cell in the saved folder when no pane list was saved", () => {
    for (const panes of [undefined, [], "junk"]) {
      const t = rebuildTab({ layoutId: "quad", folder: "/w", panes });
      expect(t?.panes.map((p) => p.cwd)).toEqual(["/w", "/w", "/w", "/w"]);
    }
  });

  it("rebuilds panes with their own folder, a known kind and a startable agent only", () => {
    const t = rebuildTab({
      layoutId: "six",
      folder: "/w",
      panes: [
        { cwd: "/w/api", kind: "thread" },
        { kind: "video", cwd: 7 },
        { agent: { name: "Claude Code", cliCommand: "claude" } },
        { agent: { name: "Blank", cliCommand: "   " } },
        { agent: { name: 5, cliCommand: "codex" } },
        "junk",
      ],
    });
    expect(t?.panes.map((p) => [p.cwd, p.kind, p.agentConfig])).toEqual([
      ["/w/api", "thread", undefined],
      ["/w", undefined, undefined],
      ["/w", undefined, { name: "Claude Code", cliCommand: "claude", oneShot: false }],
      ["/w", undefined, undefined],
      ["/w", undefined, undefined],
      ["/w", undefined, undefined],
    ]);
  });

  it("gives the tab a new id, defaults, orange, its first pane active, and its binding", () => {
    const t = rebuildTab({
      layoutId: "split",
      title: "  ",
      mode: "chaos",
      projectId: "prj",
      projectName: "Billing",
      panes: [{}, {}, {}],
    });
    expect(t).toMatchObject({
      title: "Workspace",
      mode: "space",
      color: "orange",
      layoutId: "split",
      projectId: "prj",
      projectName: "Billing",
    });
    expect(t?.id).toMatch(/^tab-/);
    expect(t?.panes).toHaveLength(2);
    expect(t?.activePaneId).toBe(t?.panes[0]?.id);
  });

  it("brings a one-shot agent back as a plain terminal in the same folder", () => {
    const oneShot = { name: "Codex", cliCommand: "codex", oneShot: true };
    const launched = tab("single", [pane("a", { cwd: "/w", agentConfig: oneShot })]);
    const back = rebuildTab(JSON.parse(JSON.stringify(savedTab(launched))));
    expect(back?.panes[0]).toEqual({ id: back?.panes[0]?.id, cwd: "/w" });
  });
});

describe("restoreWorkspace", () => {
  const saved = (title: string, layoutId = "single", extra = {}) => ({ title, layoutId, ...extra });

  it.each([
    ["every known saved tab", [saved("A"), saved("B", "nine"), saved("C")], saved("S"), 1,
      ["A", "C"], "C", true],
    ["the index clamped", [saved("A"), saved("B")], null, 7, ["A", "B"], "B", true],
    ["the last session when no tab survives", [saved("B", "nine")], saved("S"), 0, ["S"], "S",
      true],
    ["a fresh tab when nothing survives", [saved("B", "nine")], saved("S", "nine"), 0,
      ["Workspace"], "Workspace", false],
    ["a fresh tab from damaged fields", "junk", 42, "x", ["Workspace"], "Workspace", false],
  ])("restores %s", (_, lastTabs, lastSession, lastActiveTab, titles, active, restored) => {
    const result = restoreWorkspace({ lastTabs, lastSession, lastActiveTab });
    expect(result.tabs.map((t) => t.title)).toEqual(titles);
    expect(result.tabs.find((t) => t.id === result.activeTabId)?.title).toBe(active);
    expect(result.restored).toBe(restored);
  });

  it("names the active tab's project to sync", () => {
    const lastTabs = [saved("A", "single", { projectId: "p-a" }), saved("B")];
    expect(restoreWorkspace({ lastTabs, lastSession: null, lastActiveTab: 0 }).projectId)
      .toBe("p-a");
    expect(restoreWorkspace({ lastTabs, lastSession: null, lastActiveTab: 1 }).projectId)
      .toBeUndefined();
  });
});

it("keeps only stored saved tabs that have a layout id", () => {
  expect(savedTabsFrom([{ layoutId: "quad" }, { layoutId: 3 }, null, "x"])).toEqual([
    { layoutId: "quad" },
  ]);
  expect(savedTabsFrom({})).toEqual([]);
});
