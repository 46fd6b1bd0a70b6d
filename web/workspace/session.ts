// The workspace session between runs: what a tab keeps when saved, and the
// rebuild at start. Saved records come from local storage, so every field is
// checked before it is used.
import { makeId } from "../foundation/ids";
import { freshPane, isLayoutId, layoutById } from "./layouts";
import { hasCommand } from "./placement";
import type { Pane, SavedPane, SavedTab, Tab } from "./records";
import { DEFAULT_TAB_TITLE, folderOrNone, freshTab, isPaneKind } from "./tabs";

export interface SessionFields {
  lastSession: SavedTab | null;
  lastTabs: SavedTab[];
  lastActiveTab: number;
}

function savedPane(pane: Pane): SavedPane {
  const saved: SavedPane = {};
  if (pane.kind !== undefined) saved.kind = pane.kind;
  if (pane.cwd !== undefined) saved.cwd = pane.cwd;
  // One-shot agents (hand-offs, one-off launches) have done their job. Every other
  // agent, the wizard's included (it sets no flag), starts at each mount and so comes
  // back as itself; its prompts are left out so a restart never repeats a task.
  const agent = pane.agentConfig;
  if (agent && agent.oneShot !== true && hasCommand(agent.cliCommand)) {
    saved.agent = { name: agent.name, cliCommand: agent.cliCommand };
  }
  return saved;
}

export function savedTab(tab: Tab): SavedTab {
  const saved: SavedTab = { layoutId: tab.layoutId, mode: tab.mode, title: tab.title };
  const folder =
    folderOrNone(tab.launchFolder) ?? tab.panes.map((p) => folderOrNone(p.cwd)).find(Boolean);
  if (folder !== undefined) saved.folder = folder;
  if (tab.projectId !== undefined) saved.projectId = tab.projectId;
  if (tab.projectName !== undefined) saved.projectName = tab.projectName;
  saved.panes = tab.panes.map(savedPane);
  return saved;
}

/** The session fields for `tabs` with `activeTabId` active (the first when it is stale). */
export function sessionFields(tabs: readonly Tab[], activeTabId: string | null): SessionFields {
  const index = Math.max(0, tabs.findIndex((tab) => tab.id === activeTabId));
  const active = tabs[index];
  return {
    lastSession: active ? savedTab(active) : null,
    lastTabs: tabs.map(savedTab),
    lastActiveTab: index,
  };
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

const text = (value: unknown): string | undefined =>
  typeof value === "string" ? value : undefined;

function rebuiltPane(entry: unknown, folder: string | undefined): Pane {
  const saved = isRecord(entry) ? entry : {};
  const pane = freshPane(folderOrNone(text(saved.cwd)) ?? folder);
  if (isPaneKind(saved.kind)) pane.kind = saved.kind;
  const agent = saved.agent;
  if (isRecord(agent) && hasCommand(agent.cliCommand) && typeof agent.name === "string") {
    pane.agentConfig = { name: agent.name, cliCommand: agent.cliCommand, oneShot: false };
  }
  return pane;
}

/** A tab from a saved record, or null when the record or its layout is unknown. */
export function rebuildTab(saved: unknown): Tab | null {
  if (!isRecord(saved) || !isLayoutId(saved.layoutId)) return null;
  const layout = layoutById(saved.layoutId);
  const folder = folderOrNone(text(saved.folder));
  const entries = Array.isArray(saved.panes) ? saved.panes : [];
  // A damaged record may list more panes than the layout has cells.
  const panes =
    entries.length > 0
      ? entries.slice(0, layout.panes).map((entry) => rebuiltPane(entry, folder))
      : Array.from({ length: layout.panes }, () => freshPane(folder));
  const title = text(saved.title);
  const tab: Tab = {
    id: makeId("tab"),
    title: title && title.trim() !== "" ? title : DEFAULT_TAB_TITLE,
    color: "orange",
    mode: saved.mode === "swarm" ? "swarm" : "space",
    layoutId: layout.id,
    panes,
    activePaneId: panes[0]?.id ?? null,
  };
  const projectId = text(saved.projectId);
  const projectName = text(saved.projectName);
  if (projectId !== undefined) tab.projectId = projectId;
  if (projectName !== undefined) tab.projectName = projectName;
  return tab;
}

export interface RestoredWorkspace {
  tabs: Tab[];
  activeTabId: string;
  /** True when a saved tab came back: the app opens on the workspace. */
  restored: boolean;
  /** The active tab's project, to sync once the store exists. */
  projectId?: string;
}

/** Rebuilds the tabs of the last run from the stored (unchecked) session fields. */
export function restoreWorkspace(stored: {
  lastTabs: unknown;
  lastSession: unknown;
  lastActiveTab: unknown;
}): RestoredWorkspace {
  const saved = Array.isArray(stored.lastTabs) ? stored.lastTabs : [];
  const rebuilt = saved.map(rebuildTab).filter((tab): tab is Tab => tab !== null);
  const session = rebuildTab(stored.lastSession);
  const restored = rebuilt.length > 0 || session !== null;
  const tabs = rebuilt.length > 0 ? rebuilt : session ? [session] : [freshTab()];
  const wanted = Number.isInteger(stored.lastActiveTab) ? (stored.lastActiveTab as number) : 0;
  const active = tabs[Math.min(Math.max(wanted, 0), tabs.length - 1)] as Tab;
  const result: RestoredWorkspace = { tabs, activeTabId: active.id, restored };
  if (restored && active.projectId) result.projectId = active.projectId;
  return result;
}

/** Keeps a stored saved-tab record only when it has the shape of one. */
export function savedTabOrNull(value: unknown): SavedTab | null {
  if (!isRecord(value) || typeof value.layoutId !== "string") return null;
  return value as unknown as SavedTab;
}

export function savedTabsFrom(value: unknown): SavedTab[] {
  if (!Array.isArray(value)) return [];
  return value.map(savedTabOrNull).filter((tab): tab is SavedTab => tab !== null);
}
