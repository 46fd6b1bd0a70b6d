// The workspace store: the settings record and the workspace (views, tabs,
// panes, recents, presets, the saved session) in one store, persisted together.
// The rules live in the pure modules beside it; this file wires them to state.
import { create } from "zustand";

import { makeId } from "../foundation/ids";
import { createWorktree } from "../git/worktrees";
import { shellPlatform } from "../foundation/platform";
import {
  loadSettings,
  saveSettings,
  type SettingsFields,
  type SessionFields,
} from "../foundation/settings";
import { createSettingsActions, type SettingsActions } from "../foundation/settingsActions";
import { layoutById, isLayoutId } from "./layouts";
import { notifyPaneRenamed } from "./paneRenames";
import {
  cliPane,
  launchedTab,
  NO_FREE_PANE_MESSAGE,
  placeAgentPane,
  placeCliPane,
} from "./placement";
import { clearTasksProject, syncTabProject } from "./projectSync";
import { addRecent, presetsFrom, recentFromLaunch, recentsFrom, withoutProject } from "./recents";
import type {
  AgentConfig,
  LaunchCliOptions,
  LaunchWorkspaceOptions,
  Layout,
  LayoutPreset,
  NewLayoutPreset,
  Pane,
  PaneKind,
  PendingPanel,
  RecentWorkspace,
  SavedTab,
  Tab,
  TabColor,
  WorkspaceMode,
  WorkspaceView,
  WorktreeAttachment,
} from "./records";
import { restoreWorkspace, savedTabOrNull, savedTabsFrom, sessionFields } from "./session";
import { beforeWorktree, undoWorktree } from "./worktreeUndo";
import {
  closePaneOf,
  DEFAULT_TAB_TITLE,
  defaultFolder,
  folderOrNone,
  freshTab,
  isTabColor,
  renamed,
  resizeTab,
  respawnedIn,
  splitTab,
  tabColorFor,
  withActivePane,
  withPaneKind,
  withPanes,
} from "./tabs";

export interface WorkspaceFields {
  view: WorkspaceView;
  workspaceLive: boolean;
  /** Never empty. */
  tabs: Tab[];
  activeTabId: string;
  pendingPanel: PendingPanel | null;
}

export interface WorkspaceActions {
  /** The active tab, or the first tab when the id is stale. */
  activeTab(): Tab;
  layout(): Layout;
  panes(): Pane[];
  activePaneId(): string | null;
  mode(): WorkspaceMode;
  tabById(tabId: string): Tab | undefined;

  setView(view: WorkspaceView): void;
  /** Ends the workspace for good: one fresh tab, no saved session, the home view. */
  closeWorkspace(): void;
  /** Not saved by itself. */
  setMode(mode: WorkspaceMode): void;
  launchWorkspace(options: LaunchWorkspaceOptions): void;
  /** Places a one-off agent pane and returns its id. */
  launchCliInPane(options: LaunchCliOptions): string;
  /** Places an agent pane in the active tab; its id, or null when the tab is full. */
  launchAgentPane(agent: AgentConfig, folder?: string): string | null;
  /**
   * Creates a worktree on `branch` and places the agent's pane in it; the worktree's path.
   * With no free pane nothing is left behind and it throws NO_FREE_PANE_MESSAGE.
   */
  launchAgentInWorktree(agent: AgentConfig, repoPath: string, branch: string): Promise<string>;
  /** Attaches a worktree to a pane of any tab. */
  setPaneWorktree(paneId: string, worktree: WorktreeAttachment): void;
  setLayout(layoutId: string, folder?: string): void;
  splitPaneIn(tabId: string, folder?: string): void;
  splitActivePane(folder?: string): void;
  closePaneIn(tabId: string, paneId: string): void;
  closePane(paneId: string): void;
  /** Not saved by itself. */
  setActivePaneIn(tabId: string, paneId: string): void;
  /** Not saved by itself. */
  setActivePane(paneId: string): void;
  setPaneKindIn(tabId: string, paneId: string, kind: PaneKind): void;
  setPanes(panes: Pane[], layoutId?: string): void;
  respawnPane(paneId: string): void;
  /** Appends a tab and shows the home view to pick its folder; not saved. */
  newTab(mode?: WorkspaceMode): void;
  closeTab(tabId: string): void;
  switchTab(tabId: string): void;
  switchTabByIndex(index: number): void;
  renameTab(tabId: string, title: string): void;
  /** Not saved by itself. */
  setTabColor(tabId: string, color: TabColor): void;
  /** Appends the preset under a new id, which it returns. */
  savePreset(preset: NewLayoutPreset): string;
  deletePreset(presetId: string): void;
  bindActiveTabProject(projectId: string, projectName?: string): void;
  forgetProject(projectId: string): void;
  clearPendingPanel(): void;
  /** In the workspace view, saves every tab as the session to rebuild next start. */
  saveWorkspaceSession(): void;
}

export type WorkspaceState = SettingsFields &
  SessionFields<RecentWorkspace, LayoutPreset, SavedTab> &
  SettingsActions &
  WorkspaceFields &
  WorkspaceActions;

type SetState = (partial: Partial<WorkspaceState>) => void;
type GetState = () => WorkspaceState;

/** The stored record with the session lists checked, and the tabs rebuilt from it. */
function initialState(): Omit<WorkspaceState, keyof SettingsActions | keyof WorkspaceActions> & {
  projectToSync?: string;
} {
  const stored = loadSettings(shellPlatform());
  const restore = restoreWorkspace(stored);
  return {
    ...stored,
    recents: recentsFrom(stored.recents),
    presets: presetsFrom(stored.presets),
    lastSession: savedTabOrNull(stored.lastSession),
    lastTabs: savedTabsFrom(stored.lastTabs),
    view: restore.restored ? "workspace" : "home",
    workspaceLive: restore.restored,
    tabs: restore.tabs,
    activeTabId: restore.activeTabId,
    pendingPanel: null,
    projectToSync: restore.projectId,
  };
}

/** `item` without its binding to `projectId`. */
function unbound<T extends { projectId?: string; projectName?: string }>(
  item: T,
  projectId: string,
): T {
  if (item.projectId !== projectId) return item;
  const { projectId: _id, projectName: _name, ...rest } = item;
  return rest as T;
}

/** Drops the saved session when it names a project the service no longer has. */
function sessionForgetter(set: SetState, get: GetState): (projectId: string) => void {
  return (projectId) => {
    if (get().lastSession?.projectId !== projectId) return;
    set({ lastSession: null });
    saveSettings(get());
  };
}

function workspaceActions(set: SetState, get: GetState): WorkspaceActions {
  const active = (): Tab => {
    const { tabs, activeTabId } = get();
    return tabs.find((tab) => tab.id === activeTabId) ?? (tabs[0] as Tab);
  };
  const write = () => saveSettings(get());
  const save = () => get().saveWorkspaceSession();

  /** Replaces tab `tabId` by `change(tab)`; false when nothing changed. */
  const updateTab = (tabId: string, change: (tab: Tab) => Tab): boolean => {
    const { tabs } = get();
    const index = tabs.findIndex((tab) => tab.id === tabId);
    const tab = tabs[index];
    if (!tab) return false;
    const next = change(tab);
    if (next === tab) return false;
    set({ tabs: tabs.map((t, i) => (i === index ? next : t)) });
    return true;
  };
  const tabHolding = (paneId: string) =>
    get().tabs.find((tab) => tab.panes.some((pane) => pane.id === paneId));

  /**
   * Ends the workspace: its tabs give way to one fresh tab and the saved session is
   * emptied, so neither a later launch nor the next start brings them (and their agents)
   * back.
   */
  const closeAll = () => {
    const tab = freshTab();
    set({
      tabs: [tab],
      activeTabId: tab.id,
      lastSession: null,
      lastTabs: [],
      lastActiveTab: 0,
      view: "home",
      workspaceLive: false,
    });
    write();
  };

  const forgetSessionOf = sessionForgetter(set, get);
  const bindProjectOf = (tab: Tab) => {
    if (tab.projectId) void syncTabProject(tab.projectId, forgetSessionOf);
    else clearTasksProject();
  };
  /** Activates a tab that exists, binds its project and saves. */
  const activate = (tab: Tab, view: Partial<WorkspaceState>) => {
    set({ activeTabId: tab.id, ...view });
    bindProjectOf(tab);
    save();
  };

  return {
    activeTab: active,
    layout: () => layoutById(active().layoutId),
    panes: () => active().panes,
    activePaneId: () => active().activePaneId,
    mode: () => active().mode,
    tabById: (tabId) => get().tabs.find((tab) => tab.id === tabId),

    setView(view) {
      set(view === "workspace" ? { view, workspaceLive: true } : { view });
    },
    closeWorkspace: closeAll,
    setMode(mode) {
      if (mode === "space" || mode === "swarm") updateTab(active().id, (tab) => ({ ...tab, mode }));
    },

    launchWorkspace(options) {
      const tab = active();
      const recent = recentFromLaunch(options, Date.now());
      if (options.projectId) void syncTabProject(options.projectId, forgetSessionOf);
      else if (!tab.projectId) clearTasksProject();
      const next = launchedTab(tab, options);
      updateTab(tab.id, () => next);
      // The session save below records the refilled tab as the last session.
      set({
        view: "workspace",
        workspaceLive: true,
        pendingPanel: options.panel ?? (next.mode === "swarm" ? "swarm" : "terminals"),
        ...(recent ? { recents: addRecent(get().recents, recent) } : {}),
      });
      save();
    },

    launchCliInPane(options) {
      const tab = active();
      const folder = folderOrNone(options.cwd) ?? defaultFolder(tab);
      const pane = cliPane(options, folder);
      options.onPane?.(pane.id);
      const placed = placeCliPane(tab, pane, folder, options.replacePaneId);
      if (placed) {
        updateTab(tab.id, () => placed);
      } else {
        const { tabs } = get();
        const extra: Tab = {
          ...freshTab(tab.mode, tabColorFor(tabs.length)),
          title: options.label,
          panes: [pane],
          activePaneId: pane.id,
        };
        if (folder !== undefined) extra.launchFolder = folder;
        const shown = { view: "workspace", workspaceLive: true } as const;
        set({ tabs: [...tabs, extra], activeTabId: extra.id, ...shown });
      }
      if (options.revealPanel) set({ pendingPanel: options.revealPanel });
      save();
      return pane.id;
    },

    launchAgentPane(agent, folder) {
      set({ view: "workspace", workspaceLive: true, pendingPanel: "terminals" });
      const tab = active();
      const placed = placeAgentPane(tab, agent, folder);
      if (placed) updateTab(tab.id, () => placed.tab);
      save();
      return placed?.paneId ?? null;
    },

    async launchAgentInWorktree(agent, repoPath, branch) {
      const before = await beforeWorktree(repoPath, branch);
      const created = await createWorktree(repoPath, branch);
      const paneId = get().launchAgentPane(agent, created.path);
      if (paneId === null) {
        await undoWorktree(repoPath, created, before);
        throw new Error(NO_FREE_PANE_MESSAGE);
      }
      get().setPaneWorktree(paneId, { repoPath, branch: created.branch, path: created.path });
      save();
      return created.path;
    },

    setPaneWorktree(paneId, worktree) {
      const tab = tabHolding(paneId);
      if (!tab) return;
      const changed = updateTab(tab.id, (t) => ({
        ...t,
        panes: t.panes.map((p) => (p.id === paneId ? { ...p, worktree: { ...worktree } } : p)),
      }));
      if (changed) save();
    },

    setLayout(layoutId, folder) {
      if (!isLayoutId(layoutId)) return;
      const tab = active();
      const dir = folderOrNone(folder) ?? defaultFolder(tab);
      updateTab(tab.id, (t) => resizeTab(t, layoutId, dir));
      save();
    },
    splitPaneIn(tabId, folder) {
      if (updateTab(tabId, (tab) => splitTab(tab, folderOrNone(folder)))) save();
    },
    splitActivePane(folder) {
      get().splitPaneIn(active().id, folder);
    },
    closePaneIn(tabId, paneId) {
      if (updateTab(tabId, (tab) => closePaneOf(tab, paneId))) save();
    },
    closePane(paneId) {
      get().closePaneIn(active().id, paneId);
    },
    setActivePaneIn(tabId, paneId) {
      updateTab(tabId, (tab) => withActivePane(tab, paneId));
    },
    setActivePane(paneId) {
      get().setActivePaneIn(active().id, paneId);
    },
    setPaneKindIn(tabId, paneId, kind) {
      if (updateTab(tabId, (tab) => withPaneKind(tab, paneId, kind))) save();
    },
    setPanes(panes, layoutId) {
      updateTab(active().id, (tab) => withPanes(tab, panes, layoutId));
      save();
    },
    respawnPane(paneId) {
      const tab = tabHolding(paneId);
      const respawned = tab && respawnedIn(tab, paneId);
      if (!tab || !respawned) return;
      updateTab(tab.id, () => respawned.tab);
      notifyPaneRenamed(paneId, respawned.newId);
      save();
    },

    newTab(mode = "space") {
      const { tabs } = get();
      const tab = freshTab(mode === "swarm" ? "swarm" : "space", tabColorFor(tabs.length));
      set({ tabs: [...tabs, tab], activeTabId: tab.id, view: "home" });
    },
    closeTab(tabId) {
      const { tabs, activeTabId } = get();
      const index = tabs.findIndex((tab) => tab.id === tabId);
      if (index < 0) return;
      if (tabs.length === 1) {
        closeAll();
        return;
      }
      const rest = tabs.filter((tab) => tab.id !== tabId);
      set({ tabs: rest });
      if (tabId !== activeTabId) {
        save();
        return;
      }
      activate(rest[Math.min(index, rest.length - 1)] as Tab, {});
    },
    switchTab(tabId) {
      const tab = get().tabById(tabId);
      if (tab) activate(tab, { view: "workspace", workspaceLive: true });
    },
    switchTabByIndex(index) {
      const tab = Number.isInteger(index) && index >= 0 ? get().tabs[index] : undefined;
      if (tab) activate(tab, { view: "workspace", workspaceLive: true });
    },
    renameTab(tabId, title) {
      if (updateTab(tabId, (tab) => renamed(tab, title))) save();
    },
    setTabColor(tabId, color) {
      if (isTabColor(color)) updateTab(tabId, (tab) => ({ ...tab, color }));
    },

    savePreset(preset) {
      const saved: LayoutPreset = { ...preset, id: makeId("preset") };
      set({ presets: [...get().presets, saved] });
      write();
      return saved.id;
    },
    deletePreset(presetId) {
      const { presets } = get();
      const rest = presets.filter((preset) => preset.id !== presetId);
      if (rest.length === presets.length) return;
      set({ presets: rest });
      write();
    },

    bindActiveTabProject(projectId, projectName) {
      updateTab(active().id, (tab) => {
        const next: Tab = { ...tab, projectId };
        if (projectName !== undefined) next.projectName = projectName;
        else delete next.projectName;
        if (tab.title === DEFAULT_TAB_TITLE && projectName) next.title = projectName;
        return next;
      });
      save();
    },
    forgetProject(projectId) {
      const { tabs, recents, lastSession, lastTabs } = get();
      const hadIt = active().projectId === projectId;
      set({
        recents: withoutProject(recents, projectId),
        tabs: tabs.map((tab) => unbound(tab, projectId)),
        lastSession: lastSession?.projectId === projectId ? null : lastSession,
        // The saved tabs too, or the next start would bind them to it again.
        lastTabs: lastTabs.map((saved) => unbound(saved, projectId)),
      });
      write();
      if (hadIt) clearTasksProject();
    },
    clearPendingPanel() {
      set({ pendingPanel: null });
    },

    saveWorkspaceSession() {
      const { view, tabs, activeTabId } = get();
      if (view !== "workspace") return;
      set(sessionFields(tabs, activeTabId));
      write();
    },
  };
}

/** A store loaded from local storage, its last session rebuilt. */
export function createWorkspaceStore() {
  const { projectToSync, ...initial } = initialState();
  const store = create<WorkspaceState>()((set, get) => ({
    ...initial,
    ...createSettingsActions<WorkspaceState>(set, get),
    ...workspaceActions(set, get),
  }));
  if (projectToSync) {
    void syncTabProject(projectToSync, sessionForgetter(store.setState, store.getState));
  }
  return store;
}

export const useWorkspaceStore = createWorkspaceStore();
