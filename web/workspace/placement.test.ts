import { describe, expect, it } from "vitest";

import {
  cliPane,
  freePaneIndex,
  lastPathComponent,
  launchedTab,
  launchTitle,
  placeAgentPane,
  placeCliPane,
} from "./placement";
import type { Pane } from "./records";
import { agent, ids, pane, plainPanes, tab } from "./testFixtures";

const claude = { name: "Claude Code", cliCommand: "claude" };

describe("freePaneIndex", () => {
  it.each<[string, Pane[], string, number]>([
    ["the first plain terminal", plainPanes(3), "p3", 0],
    ["not the active pane", plainPanes(2), "p1", 1],
    ["nothing when only the active pane is plain", [pane("a"), agent("b")], "a", -1],
    ["past agents and other kinds", [agent("a"), pane("b", { kind: "browser" }),
      pane("c", { kind: "thread" }), pane("d", { kind: "terminal" })], "a", 3],
  ])("finds %s", (_, panes, active, expected) => {
    expect(freePaneIndex(tab("quad", panes, { activePaneId: active }))).toBe(expected);
  });
});

describe("placeCliPane", () => {
  const busy = (count: number) => Array.from({ length: count }, (_, i) => agent(`a${i + 1}`));
  const newcomer = pane("new", { agentConfig: { ...claude, oneShot: true } });

  it.each<[string, Pane[], string | undefined, string, string[]]>([
    ["into the replaced slot", busy(2), "a2", "split", ["a1", "new"]],
    ["into a free pane when the replaced id is unknown", [agent("a1"), pane("p2")], "zz", "split",
      ["a1", "new"]],
    ["into the last cell of the next layout", busy(2), undefined, "quad", ["a1", "a2", "*", "new"]],
  ])("places the pane %s, active", (_, panes, replace, layout, expected) => {
    const placed = placeCliPane(tab("split", panes), newcomer, "/w", replace);
    expect(placed?.layoutId).toBe(layout);
    expect(placed?.panes.map((p) => (p.id.startsWith("pane-") ? "*" : p.id))).toEqual(expected);
    expect(placed?.panes.find((p) => p.id.startsWith("pane-"))?.cwd ?? "/w").toBe("/w");
    expect(placed?.activePaneId).toBe("new");
  });

  it("finds no room in a sixteen tab of busy panes", () => {
    expect(placeCliPane(tab("sixteen", busy(16)), newcomer, "/w")).toBeNull();
  });

  it("builds a one-shot agent pane unless told otherwise", () => {
    const worktree = { repoPath: "/r", branch: "tarsel/x", path: "/r-worktrees/x" };
    const oneOff = cliPane({ cliCommand: "codex", label: "Codex" }, "/w");
    expect(oneOff).toEqual({
      id: oneOff.id,
      cwd: "/w",
      agentConfig: { name: "Codex", cliCommand: "codex", oneShot: true },
    });
    const handOff = cliPane(
      { cliCommand: "codex", label: "Codex", oneShot: false, initialPrompt: "go", worktree },
      undefined,
    );
    expect(handOff.agentConfig).toEqual({
      name: "Codex",
      cliCommand: "codex",
      oneShot: false,
      initialPrompt: "go",
    });
    expect([handOff.worktree, "cwd" in handOff]).toEqual([worktree, false]);
  });
});

describe("placeAgentPane", () => {
  it("does not take the active pane when it is the only plain one: the layout grows", () => {
    const placed = placeAgentPane(tab("single", [pane("p1", { cwd: "/own" })]), claude, "/w");
    expect(placed?.tab.layoutId).toBe("split");
    expect(placed?.tab.panes[0]?.id).toBe("p1");
    expect(placed?.tab.panes[1]).toEqual({ id: placed?.paneId, cwd: "/w", agentConfig: claude });
    expect(placed?.tab.activePaneId).toBe(placed?.paneId);
  });

  it.each([
    ["the given folder", "/w", "/w"],
    ["its own folder without one", undefined, "/own"],
  ])("gives a free pane a new id in its slot, in %s", (_, folder, cwd) => {
    const t = tab("quad", [pane("p1"), agent("a"), pane("p3", { cwd: "/own", respawns: 1 })]);
    const placed = placeAgentPane(t, claude, folder);
    expect(ids(placed?.tab.panes ?? []).slice(0, 2)).toEqual(["p1", "a"]);
    expect(placed?.tab.panes[2]).toEqual({ id: placed?.paneId, cwd, agentConfig: claude });
    expect(placed?.paneId).not.toBe("p3");
    expect(placed?.tab.layoutId).toBe("quad");
  });

  it("changes nothing in a full tab", () => {
    const agents = Array.from({ length: 15 }, (_, i) => agent(`a${i}`));
    const full = tab("sixteen", [pane("p1"), ...agents]);
    expect(placeAgentPane(full, claude, "/w")).toBeNull();
  });
});

describe("launchedTab", () => {
  const before = tab("quad", plainPanes(4), {
    title: "Old",
    projectId: "prj-1",
    projectName: "Billing",
    launchFolder: "/old",
  });

  it("fills one pane per cell, agents only where the entry has a command", () => {
    const next = launchedTab(before, {
      folder: "/home/me/api",
      layoutId: "quad",
      agents: [
        { name: "Claude Code", cliCommand: "claude", initialPrompt: "fix it" },
        { name: "Named only", cliCommand: "   " },
        { name: "Codex", cliCommand: "codex" },
      ],
    });
    expect(next.panes.map((p) => [p.cwd, p.agentConfig?.cliCommand])).toEqual([
      ["/home/me/api", "claude"],
      ["/home/me/api", undefined],
      ["/home/me/api", "codex"],
      ["/home/me/api", undefined],
    ]);
    expect(next.panes[0]?.agentConfig).toEqual({
      name: "Claude Code",
      cliCommand: "claude",
      initialPrompt: "fix it",
    });
    expect(next.activePaneId).toBe(next.panes[0]?.id);
    expect([next.launchFolder, next.projectId, next.title]).toEqual(["/home/me/api", "prj-1",
      "Billing"]);
  });

  it("falls back to single for an unknown layout and keeps the old folder without one", () => {
    const next = launchedTab(before, { layoutId: "nine", projectId: "prj-2", projectName: "Web" });
    expect([next.layoutId, next.panes.length, next.launchFolder, next.projectId, next.title])
      .toEqual(["single", 1, "/old", "prj-2", "Web"]);
    expect("cwd" in (next.panes[0] ?? {})).toBe(false);
  });

  it.each([
    [{ projectName: "P", tabProjectName: "T", folder: "/a/b", mode: "space" as const }, "P"],
    [{ tabProjectName: "T", folder: "/a/b", mode: "space" as const }, "T"],
    [{ folder: "/a/b/", tabLaunchFolder: "/c", mode: "space" as const }, "b"],
    [{ tabLaunchFolder: "C:\\src\\api", mode: "space" as const }, "api"],
    [{ mode: "swarm" as const }, "Swarm"],
    [{ folder: "/", mode: "space" as const }, "Workspace"],
  ])("titles %j as %j", (parts, expected) => {
    expect(launchTitle(parts)).toBe(expected);
  });
});

it.each([
  ["/home/me/api", "api"],
  ["/home/me/api//", "api"],
  ["C:\\Users\\me\\web", "web"],
  ["", ""],
  [undefined, ""],
])("lastPathComponent(%j) is %j", (path, expected) => {
  expect(lastPathComponent(path)).toBe(expected);
});
