import { describe, expect, it } from "vitest";

import type { LayoutId } from "./records";
import {
  closePaneOf,
  renamed,
  resizeTab,
  respawnedIn,
  splitTab,
  tabColorFor,
  withActivePane,
  withPaneKind,
  withPanes,
} from "./tabs";
import { agent, ids, pane, plainPanes, tab } from "./testFixtures";

describe("closePaneOf", () => {
  it.each<[string, LayoutId, number, string[], string, LayoutId, string[], string]>([
    // name, layout, pane count, closed ids, active before, layout after, ids after, active after
    ["one of quad", "quad", 4, ["p2"], "p1", "quad", ["p1", "p3", "p4"], "p1"],
    ["two of quad", "quad", 4, ["p2", "p3"], "p1", "split", ["p1", "p4"], "p1"],
    ["the active pane", "quad", 4, ["p3"], "p3", "quad", ["p1", "p2", "p4"], "p1"],
    ["one of sixteen", "sixteen", 16, ["p16"], "p1", "sixteen", ids(plainPanes(15)), "p1"],
    ["four of six", "six", 6, ["p1", "p2", "p3", "p4"], "p6", "split", ["p5", "p6"], "p6"],
  ])("closing %s", (_, layout, count, closed, activeBefore, layoutAfter, after, activeAfter) => {
    let t = tab(layout, plainPanes(count), { activePaneId: activeBefore });
    for (const id of closed) t = closePaneOf(t, id);
    expect([t.layoutId, ids(t.panes), t.activePaneId]).toEqual([layoutAfter, after, activeAfter]);
  });

  it("closing the only pane leaves one fresh pane without a folder in single", () => {
    const only = tab("single", [agent("a", { oneShot: false })], { launchFolder: "/w" });
    const t = closePaneOf(only, "a");
    expect(t.layoutId).toBe("single");
    expect(t.panes).toHaveLength(1);
    expect(t.panes[0]).toEqual({ id: t.activePaneId });
    expect(t.panes[0]?.id).not.toBe("a");
  });

  it("ignores a pane it does not hold", () => {
    const t = tab("quad", plainPanes(4));
    expect(closePaneOf(t, "nope")).toBe(t);
  });
});

describe("splitTab and resizeTab", () => {
  it("splits to the next larger layout with the new last pane active, never past sixteen", () => {
    const t = splitTab(tab("split", plainPanes(2), { activePaneId: "p1" }), "/w");
    expect([t.layoutId, t.panes.length, t.panes[3]?.cwd]).toEqual(["quad", 4, "/w"]);
    expect(t.activePaneId).toBe(t.panes[3]?.id);
    const full = tab("sixteen", plainPanes(16));
    expect(splitTab(full, "/w")).toBe(full);
  });

  it.each<[string, LayoutId, string, string]>([
    ["keeps an active pane that survives the cut", "split", "p2", "p2"],
    ["falls back to the first pane when the active one is cut", "split", "p4", "p1"],
    ["keeps the active pane when growing", "six", "p4", "p4"],
  ])("resizeTab %s", (_, layout, activeBefore, activeAfter) => {
    const t = resizeTab(tab("quad", plainPanes(4), { activePaneId: activeBefore }), layout, "/w");
    expect(t.layoutId).toBe(layout);
    expect(t.panes).toHaveLength(layout === "split" ? 2 : 6);
    expect(t.activePaneId).toBe(activeAfter);
    if (layout === "six") expect(t.panes.slice(4).map((p) => p.cwd)).toEqual(["/w", "/w"]);
  });

  it("withPanes pads to the layout without a folder, unknown layouts as single", () => {
    const given = [pane("x", { cwd: "/x" })];
    const t = withPanes(tab("quad", plainPanes(4), { activePaneId: "p3" }), given, "split");
    expect([t.layoutId, t.panes[0], t.panes[1]?.cwd, t.activePaneId]).toEqual([
      "split",
      given[0],
      undefined,
      "x",
    ]);
    expect(ids(withPanes(t, plainPanes(3), "nine").panes)).toEqual(["p1"]);
  });
});

describe("pane changes", () => {
  it("respawns a pane under a new id, counting, and follows it as the active pane", () => {
    const t = tab("split", [pane("a", { respawns: 2, cwd: "/w" }), pane("b")]);
    const result = respawnedIn(t, "a");
    expect(result?.tab.panes[0]).toEqual({ id: result?.newId, cwd: "/w", respawns: 3 });
    expect(result?.tab.activePaneId).toBe(result?.newId);
    expect(respawnedIn(t, "b")?.tab.panes[1]?.respawns).toBe(1);
    expect(respawnedIn(t, "zz")).toBeNull();
  });

  it("ignores unknown panes and kinds, and leaves the tab as it is when nothing changes", () => {
    const t = tab("split", plainPanes(2));
    expect(withActivePane(t, "zz")).toBe(t);
    expect(withActivePane(t, "p2").activePaneId).toBe("p2");
    expect(withPaneKind(t, "p2", "browser").panes[1]?.kind).toBe("browser");
    expect(withPaneKind(t, "p2", "terminal")).toBe(t);
    expect(withPaneKind(t, "p2", "video" as never)).toBe(t);
    expect(withPaneKind(t, "zz", "thread")).toBe(t);
  });
});

describe("renamed", () => {
  it.each([
    ["  Backend  ", "Backend"],
    ["   ", "Workspace"],
    ["", "Workspace"],
  ])("renaming to %j gives %j", (title, expected) => {
    expect(renamed(tab("single", plainPanes(1)), title).title).toBe(expected);
  });
});

it("tab colours cycle through the six colours", () => {
  expect([0, 1, 5, 6, 13].map(tabColorFor)).toEqual(["orange", "red", "gray", "orange", "red"]);
});
