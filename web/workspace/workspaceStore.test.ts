// @vitest-environment happy-dom
import { existsSync, mkdirSync } from "node:fs";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { resetPersistWarningsForTests } from "../foundation/persist";
import { shellPlatform } from "../foundation/platform";
import { defaultSettings, SETTINGS_KEY } from "../foundation/settings";
import { git, installRealGitBridge, makeRepo, removeRepo } from "../git/testing/realGitBridge";
import { onPaneRenamed } from "./paneRenames";
import { resetProjectSyncForTests, setProjectSync } from "./projectSync";
import type { Pane } from "./records";
import { agent, recordingSync } from "./testFixtures";
import { createWorkspaceStore, type WorkspaceState } from "./workspaceStore";

type Store = ReturnType<typeof createWorkspaceStore>;

let calls: string[];

beforeEach(() => {
  localStorage.clear();
  resetPersistWarningsForTests();
  resetProjectSyncForTests();
  const recording = recordingSync(async () => ["prj-1", "prj-2"]);
  calls = recording.calls;
  setProjectSync(recording.sync);
});

/** A store created over `record` stored as the settings. */
function storeWith(record?: unknown): Store {
  if (record !== undefined) localStorage.setItem(SETTINGS_KEY, JSON.stringify(record));
  return createWorkspaceStore();
}

function stored(): Record<string, unknown> {
  return JSON.parse(localStorage.getItem(SETTINGS_KEY) ?? "null") as Record<string, unknown>;
}

/** A store showing a launched workspace in /w. */
function launched(options = {}): Store {
  const store = storeWith();
  store.getState().launchWorkspace({ folder: "/w", layoutId: "single", ...options });
  calls.length = 0;
  return store;
}

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));
const titles = (s: WorkspaceState) => s.tabs.map((t) => t.title);
const activeTitle = (s: WorkspaceState) => s.activeTab().title;
const busy = (n: number): Pane[] => Array.from({ length: n }, (_, i) => agent(`a${i}`));

describe("start", () => {
  it("opens home with one fresh tab when nothing was saved", () => {
    const s = storeWith().getState();
    expect([s.view, s.workspaceLive, s.tabs.length, s.layout().id]).toEqual([
      "home",
      false,
      1,
      "single",
    ]);
    expect(s.activeTab().panes).toHaveLength(1);
  });

  it("rebuilds saved tabs, drops unknown layouts and syncs the active tab's project", async () => {
    const s = storeWith({
      lastTabs: [
        { title: "A", layoutId: "quad", folder: "/a" },
        { title: "Nine", layoutId: "nine" },
        { title: "B", layoutId: "split", projectId: "prj-2", projectName: "Web" },
      ],
      lastActiveTab: 1,
      recents: [{ folder: "/a" }, "junk"],
      presets: "junk",
    }).getState();
    expect([s.view, s.workspaceLive, titles(s), activeTitle(s)]).toEqual([
      "workspace",
      true,
      ["A", "B"],
      "B",
    ]);
    expect(s.tabs[0]?.panes.map((p) => p.cwd)).toEqual(["/a", "/a", "/a", "/a"]);
    expect([s.recents.length, s.presets]).toEqual([1, []]);
    await settle();
    expect(calls).toEqual(["list", "tasks:prj-2", "pullTasks:prj-2", "pullAgents:prj-2"]);
  });

  it("forgets a last session whose project the service no longer has", async () => {
    const store = storeWith({ lastSession: { layoutId: "single", projectId: "gone" } });
    expect(store.getState().activeTab().projectId).toBe("gone");
    await settle();
    expect([store.getState().lastSession, stored().lastSession]).toEqual([null, null]);
  });

  it("starts from the defaults when the record is damaged", () => {
    localStorage.setItem(SETTINGS_KEY, "[1,2]");
    const s = createWorkspaceStore().getState();
    expect([s.view, s.tabs.length, s.recents]).toEqual(["home", 1, []]);
    expect(localStorage.getItem(`${SETTINGS_KEY}.corrupt`)).toBe("[1,2]");
  });
});

describe("session round trip", () => {
  it("brings back tabs, layouts, folders, kinds, lasting agents and the active tab", () => {
    const first = storeWith();
    const a = first.getState();
    a.launchWorkspace({
      folder: "/home/me/api",
      layoutId: "quad",
      agents: [{ name: "Claude Code", cliCommand: "claude", initialPrompt: "go" }],
    });
    const handOff = agent("h", { name: "Codex", cliCommand: "codex", oneShot: false });
    a.launchCliInPane({ cliCommand: "gemini", label: "Gemini" });
    a.launchCliInPane({
      cliCommand: "codex",
      label: "Codex",
      oneShot: false,
      replacePaneId: a.panes()[3]?.id,
    });
    a.setPaneKindIn(a.activeTab().id, a.panes()[1]?.id ?? "", "browser");
    a.newTab();
    a.launchWorkspace({ folder: "/home/me/web", layoutId: "split", mode: "swarm" });

    const b = createWorkspaceStore().getState();
    expect([b.view, titles(b), activeTitle(b)]).toEqual(["workspace", ["api", "web"], "web"]);
    expect(b.tabs.map((t) => [t.layoutId, t.mode])).toEqual([
      ["quad", "space"],
      ["split", "swarm"],
    ]);
    // The wizard's agent comes back as itself, without its task; the one-shot launch
    // comes back as a plain terminal.
    expect(b.tabs[0]?.panes.map((p) => [p.cwd, p.kind, p.agentConfig])).toEqual([
      ["/home/me/api", undefined, { name: "Claude Code", cliCommand: "claude", oneShot: false }],
      ["/home/me/api", "browser", undefined],
      ["/home/me/api", undefined, undefined],
      ["/home/me/api", undefined, { ...handOff.agentConfig, oneShot: false }],
    ]);
    expect(b.tabs.some((t, i) => t.id === first.getState().tabs[i]?.id)).toBe(false);
  });
});

describe("persistence", () => {
  const fullRecord = Object.keys(defaultSettings(shellPlatform())).sort();

  it.each<[string, (s: WorkspaceState) => void]>([
    ["launchWorkspace", (s) => s.launchWorkspace({ folder: "/x", layoutId: "quad" })],
    ["launchCliInPane", (s) => s.launchCliInPane({ cliCommand: "claude", label: "Claude" })],
    ["launchAgentPane", (s) => s.launchAgentPane({ name: "C", cliCommand: "claude" }, "/w")],
    ["setLayout", (s) => s.setLayout("six")],
    ["splitActivePane", (s) => s.splitActivePane("/w")],
    ["closePane", (s) => s.closePane(s.panes()[0]?.id ?? "")],
    ["setPaneKindIn", (s) => s.setPaneKindIn(s.activeTab().id, s.panes()[0]?.id ?? "", "thread")],
    ["setPanes", (s) => s.setPanes([], "split")],
    ["respawnPane", (s) => s.respawnPane(s.panes()[0]?.id ?? "")],
    ["closeTab (the last)", (s) => s.closeTab(s.activeTab().id)],
    ["switchTab", (s) => s.switchTab(s.activeTab().id)],
    ["renameTab", (s) => s.renameTab(s.activeTab().id, "Renamed")],
    ["savePreset", (s) => s.savePreset({ name: "P", layoutId: "quad", mode: "space", agents: [] })],
    ["bindActiveTabProject", (s) => s.bindActiveTabProject("prj-1", "Billing")],
    ["forgetProject", (s) => s.forgetProject("prj-1")],
    ["closeWorkspace", (s) => s.closeWorkspace()],
    ["setFontSize", (s) => s.setFontSize(40)],
  ])("%s writes the complete record as the store holds it", (_, action) => {
    const store = launched();
    localStorage.removeItem(SETTINGS_KEY);
    action(store.getState());
    const record = stored();
    expect(Object.keys(record).sort()).toEqual(fullRecord);
    const s = store.getState() as unknown as Record<string, unknown>;
    expect(record).toEqual(JSON.parse(JSON.stringify(
      Object.fromEntries(fullRecord.map((key) => [key, s[key]])),
    )));
  });

  it.each<[string, (s: WorkspaceState) => void]>([
    ["setMode", (s) => s.setMode("swarm")],
    ["setActivePane", (s) => s.setActivePane(s.panes()[1]?.id ?? "")],
    ["setTabColor", (s) => s.setTabColor(s.activeTab().id, "blue")],
    ["newTab", (s) => s.newTab()],
    ["setView", (s) => s.setView("wizard")],
    ["splitPaneIn (unknown tab)", (s) => s.splitPaneIn("tab-nope", "/w")],
    ["setLayout (unknown layout)", (s) => s.setLayout("nine")],
    ["saveWorkspaceSession (home view)", (s) => {
      s.setView("home");
      s.saveWorkspaceSession();
    }],
  ])("%s writes nothing", (_, action) => {
    const store = launched({ layoutId: "split" });
    localStorage.removeItem(SETTINGS_KEY);
    action(store.getState());
    expect(localStorage.getItem(SETTINGS_KEY)).toBeNull();
  });
});

describe("launchWorkspace", () => {
  it("fills the active tab, records the recent and shows the workspace", () => {
    const store = storeWith();
    store.getState().launchWorkspace({ folder: "/home/me/api", layoutId: "quad" });
    const s = store.getState();
    expect([s.view, s.workspaceLive, s.pendingPanel, activeTitle(s), s.layout().id]).toEqual([
      "workspace",
      true,
      "terminals",
      "api",
      "quad",
    ]);
    expect(s.activePaneId()).toBe(s.panes()[0]?.id);
    expect(s.recents.map((r) => r.folder)).toEqual(["/home/me/api"]);
    expect(stored().lastSession).toMatchObject({ folder: "/home/me/api", layoutId: "quad" });
  });

  it.each([
    ["binds a given project", { projectId: "prj-1", projectName: "Billing" },
      ["list", "tasks:prj-1", "pullTasks:prj-1", "pullAgents:prj-1"]],
    ["clears the tasks project without one", {}, ["tasks:null"]],
  ])("%s", async (_, project, expected) => {
    storeWith().getState().launchWorkspace({ folder: "/w", ...project });
    await settle();
    expect(calls).toEqual(expected);
  });

  it("keeps the tab's project when launched again without one", async () => {
    const store = launched({ projectId: "prj-1", projectName: "Billing" });
    await settle();
    calls.length = 0;
    store.getState().launchWorkspace({ folder: "/w2" });
    await settle();
    expect([calls, activeTitle(store.getState())]).toEqual([[], "Billing"]);
  });

  it.each([
    [{ mode: "swarm" as const }, "swarm"],
    [{ mode: "swarm" as const, panel: "osric" as const }, "osric"],
    [{ panel: "osric" as const }, "osric"],
  ])("asks the workspace for a panel: %j gives %s", (options, panel) => {
    const store = storeWith();
    store.getState().launchWorkspace({ folder: "/w", ...options });
    expect(store.getState().pendingPanel).toBe(panel);
    store.getState().clearPendingPanel();
    expect(store.getState().pendingPanel).toBeNull();
  });
});

describe("launchCliInPane", () => {
  it("in a full sixteen tab of busy panes opens a new tab named after the label", () => {
    const store = launched({ mode: "swarm" });
    store.getState().setPanes(busy(16), "sixteen");
    const seen: string[] = [];
    const busyIds = store.getState().panes().map((p) => p.id);
    const id = store.getState().launchCliInPane({
      cliCommand: "codex",
      label: "Codex",
      onPane: (paneId) => seen.push(`${paneId}:${store.getState().tabs.length}`),
    });
    const s = store.getState();
    expect(seen).toEqual([`${id}:1`]);
    expect(s.tabs).toHaveLength(2);
    expect(s.activeTab()).toMatchObject({
      title: "Codex",
      mode: "swarm",
      color: "red",
      layoutId: "single",
      launchFolder: "/w",
      activePaneId: id,
    });
    expect(s.panes().map((p) => [p.id, p.cwd])).toEqual([[id, "/w"]]);
    expect(s.tabs[0]?.panes.map((p) => p.id)).toEqual(busyIds);
  });

  it("takes the replaced pane's slot and reveals the panel asked for", () => {
    const store = launched({ layoutId: "split" });
    const [, second] = store.getState().panes();
    const id = store.getState().launchCliInPane({
      cliCommand: "codex",
      label: "Codex",
      cwd: "/other",
      revealPanel: "swarm",
      replacePaneId: second?.id,
    });
    const s = store.getState();
    expect([s.panes()[1]?.id, s.panes()[1]?.cwd, s.activePaneId(), s.pendingPanel]).toEqual([
      id,
      "/other",
      id,
      "swarm",
    ]);
  });
});

describe("launchAgentPane", () => {
  const claude = { name: "Claude Code", cliCommand: "claude" };

  it("grows the layout rather than take the active pane", () => {
    const store = launched();
    store.getState().setView("home");
    const id = store.getState().launchAgentPane(claude, "/w");
    const s = store.getState();
    expect([s.layout().id, s.activePaneId(), s.view, s.pendingPanel]).toEqual([
      "split",
      id,
      "workspace",
      "terminals",
    ]);
  });

  it("changes no pane in a full tab and reports no pane", () => {
    const store = launched();
    store.getState().setPanes(busy(16), "sixteen");
    const before = store.getState().activeTab();
    expect(store.getState().launchAgentPane(claude)).toBeNull();
    expect(store.getState().activeTab()).toBe(before);
  });

  it("lets a worktree be attached to the placed pane", () => {
    const store = launched();
    const id = store.getState().launchAgentPane(claude, "/r-worktrees/x") ?? "";
    const worktree = { repoPath: "/r", branch: "tarsel/x", path: "/r-worktrees/x" };
    store.getState().setPaneWorktree(id, worktree);
    expect(store.getState().panes().find((p) => p.id === id)?.worktree).toEqual(worktree);
  });
});

describe("tabs", () => {
  /** A workspace of tabs A, B, C with `active` active. */
  function threeTabs(active: string): Store {
    const store = launched();
    const s = store.getState();
    s.renameTab(s.activeTab().id, "A");
    for (const title of ["B", "C"]) {
      s.newTab();
      s.launchWorkspace({ folder: `/${title}` });
      s.renameTab(store.getState().activeTab().id, title);
    }
    store.getState().switchTabByIndex(["A", "B", "C"].indexOf(active));
    return store;
  }

  it.each([
    ["the active third", "C", "C", ["A", "B"], "B"],
    ["the active first", "A", "A", ["B", "C"], "B"],
    ["the active middle", "B", "B", ["A", "C"], "C"],
    ["an inactive one", "A", "C", ["A", "B"], "A"],
    ["an unknown one", "B", "Z", ["A", "B", "C"], "B"],
  ])("closing %s", (_, active, closed, left, nowActive) => {
    const store = threeTabs(active);
    const tab = store.getState().tabs.find((t) => t.title === closed);
    store.getState().closeTab(tab?.id ?? "tab-nope");
    const s = store.getState();
    expect([titles(s), activeTitle(s), s.view]).toEqual([left, nowActive, "workspace"]);
    expect(stored().lastTabs).toHaveLength(left.length);
  });

  it.each<[string, (s: WorkspaceState) => void]>([
    ["closing the last tab", (s) => {
      for (const tab of s.tabs.slice(1)) s.closeTab(tab.id);
      s.closeTab(s.activeTab().id);
    }],
    ["closing the workspace", (s) => s.closeWorkspace()],
  ])("%s ends it: home, one fresh tab, nothing left to restore", (_, close) => {
    const store = threeTabs("B");
    store.getState().launchAgentPane({ name: "Claude Code", cliCommand: "claude" }, "/B");
    close(store.getState());
    const s = store.getState();
    expect([s.view, s.workspaceLive, titles(s), s.panes().map((p) => p.cwd)]).toEqual([
      "home",
      false,
      ["Workspace"],
      [undefined],
    ]);
    expect([stored().lastSession, stored().lastTabs]).toEqual([null, []]);

    // Neither the next start nor the next launch brings a closed tab or its agent back.
    const next = createWorkspaceStore().getState();
    expect([next.view, titles(next)]).toEqual(["home", ["Workspace"]]);
    s.launchWorkspace({ folder: "/D" });
    const after = store.getState();
    expect([titles(after), after.panes().some((p) => p.agentConfig)]).toEqual([["D"], false]);
  });

  it("switching binds the tab's project or clears it, and ignores unknown tabs", async () => {
    const store = threeTabs("A");
    store.getState().bindActiveTabProject("prj-1", "Billing");
    calls.length = 0;
    store.getState().switchTabByIndex(1);
    store.getState().switchTabByIndex(0);
    await settle();
    expect(calls).toEqual(["tasks:null", "list", "tasks:prj-1", "pullTasks:prj-1",
      "pullAgents:prj-1"]);
    calls.length = 0;
    store.getState().setView("home");
    store.getState().switchTab("tab-nope");
    store.getState().switchTabByIndex(9);
    store.getState().switchTabByIndex(-1);
    expect([calls, store.getState().view]).toEqual([[], "home"]);
  });

  it("newTab appends a coloured tab and shows home to pick its folder", () => {
    const store = threeTabs("A");
    store.getState().newTab("swarm");
    const s = store.getState();
    expect([s.view, s.workspaceLive, s.mode(), s.activeTab().color]).toEqual([
      "home",
      true,
      "swarm",
      "blue",
    ]);
  });

  it("renaming to spaces keeps the title", () => {
    const store = threeTabs("A");
    store.getState().renameTab(store.getState().activeTab().id, "   ");
    expect(activeTitle(store.getState())).toBe("A");
  });
});

describe("projects", () => {
  it("binding names a tab still called Workspace only", () => {
    const store = storeWith();
    store.getState().bindActiveTabProject("prj-1", "Billing");
    expect(activeTitle(store.getState())).toBe("Billing");
    store.getState().bindActiveTabProject("prj-2", "Web");
    expect(store.getState().activeTab()).toMatchObject({
      title: "Billing",
      projectId: "prj-2",
      projectName: "Web",
    });
  });

  it("forgetting a project removes it from recents, tabs and the last session", () => {
    const store = launched({ projectId: "prj-1", projectName: "Billing" });
    store.getState().newTab();
    store.getState().launchWorkspace({ folder: "/other" });
    store.getState().switchTabByIndex(0);
    calls.length = 0;
    store.getState().forgetProject("prj-1");
    const s = store.getState();
    expect(s.tabs.map((t) => t.projectId ?? null)).toEqual([null, null]);
    expect([s.recents.map((r) => r.folder), s.lastSession, calls]).toEqual([
      ["/other"],
      null,
      ["tasks:null"],
    ]);
    expect(stored().lastSession).toBeNull();
    expect((stored().lastTabs as { projectId?: string }[]).map((t) => t.projectId)).toEqual([
      undefined,
      undefined,
    ]);
  });
});

describe("panes", () => {
  it("respawning gives a new id, keeps it active and tells the listeners", () => {
    const store = launched({ layoutId: "split" });
    const renames = vi.fn();
    const stop = onPaneRenamed(renames);
    const old = store.getState().activePaneId() ?? "";
    store.getState().respawnPane(old);
    stop();
    const now = store.getState().activePaneId();
    expect(now).not.toBe(old);
    expect(renames.mock.calls).toEqual([[old, now]]);
    expect(store.getState().panes()[0]?.respawns).toBe(1);
  });

  it("setLayout pads with the tab's folder and closing shrinks it back", () => {
    const store = launched();
    store.getState().setLayout("quad");
    expect(store.getState().panes().map((p) => p.cwd)).toEqual(["/w", "/w", "/w", "/w"]);
    const [, b, c] = store.getState().panes();
    store.getState().closePane(b?.id ?? "");
    store.getState().closePane(c?.id ?? "");
    expect([store.getState().layout().id, store.getState().panes().length]).toEqual(["split", 2]);
  });

  it("splitting in sixteen does nothing", () => {
    const store = launched({ layoutId: "sixteen" });
    const before = store.getState().activeTab();
    store.getState().splitActivePane("/w");
    expect(store.getState().activeTab()).toBe(before);
  });
});

describe("launchAgentInWorktree", () => {
  const claude = { name: "Claude Code", cliCommand: "claude" };
  let repo: string;
  beforeEach(() => {
    installRealGitBridge();
    repo = makeRepo();
  });
  afterEach(() => removeRepo(repo));

  const branches = () => git(repo, "branch", "--list", "--format=%(refname:short)").trim().split("\n");
  const worktreeCount = () => git(repo, "worktree", "list", "--porcelain").split("\n").filter((l) => l.startsWith("worktree ")).length;

  it("places the agent in the new worktree and records it on the pane and in the session", async () => {
    const store = launched();
    const path = await store.getState().launchAgentInWorktree(claude, repo, "tarsel/x");
    expect(git(path, "branch", "--show-current").trim()).toBe("tarsel/x");
    const s = store.getState();
    const placed = s.panes().find((p) => p.id === s.activePaneId());
    expect(placed).toMatchObject({ cwd: path, agentConfig: claude });
    expect(placed?.worktree).toEqual({ repoPath: repo, branch: "tarsel/x", path });
    expect(JSON.stringify(stored().lastSession)).toContain(path);
  });

  it.each([
    ["a new branch and worktree folder", false, false],
    ["a branch the user already had", true, false],
    ["a worktree folder that was there", false, true],
  ])("with no free pane leaves nothing behind (%s) and says so", async (_, hadBranch, hadBase) => {
    if (hadBranch) git(repo, "branch", "tarsel/x");
    if (hadBase) mkdirSync(`${repo}-worktrees`);
    const store = launched();
    store.getState().setPanes(busy(16), "sixteen");
    const before = store.getState().activeTab();
    await expect(store.getState().launchAgentInWorktree(claude, repo, "tarsel/x")).rejects.toThrow(
      "No free pane to launch the agent in. Close a pane or open a new tab, then try again.",
    );
    expect(store.getState().activeTab()).toBe(before);
    expect([worktreeCount(), branches().includes("tarsel/x"), existsSync(`${repo}-worktrees`)]).toEqual([
      1,
      hadBranch,
      hadBase,
    ]);
  });

  it("passes a failed worktree creation on unchanged and places nothing", async () => {
    mkdirSync(`${repo}-worktrees/tarsel-x`, { recursive: true });
    const store = launched();
    const before = store.getState().activeTab();
    await expect(store.getState().launchAgentInWorktree(claude, repo, "tarsel/x")).rejects.toThrow(
      `Worktree path already exists: ${repo}-worktrees/tarsel-x`,
    );
    expect(store.getState().activeTab()).toBe(before);
  });
});
