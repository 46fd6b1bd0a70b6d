// Where launched agents land: filling a tab for a new workspace, and finding
// or making room for one more agent pane.
import { makeId } from "../foundation/ids";
import { freshPane, layoutById, nextLargerLayout, padPanes } from "./layouts";
import type {
  AgentConfig,
  AgentEntry,
  LaunchCliOptions,
  LaunchWorkspaceOptions,
  Layout,
  Pane,
  Tab,
  WorkspaceMode,
} from "./records";
import { DEFAULT_TAB_TITLE, folderOrNone, isWorkspaceMode, replaceAt } from "./tabs";

export const NO_FREE_PANE_MESSAGE =
  "No free pane to launch the agent in. Close a pane or open a new tab, then try again.";

/** A command counts only when there is something to type. */
export function hasCommand(cliCommand: unknown): cliCommand is string {
  return typeof cliCommand === "string" && cliCommand.trim() !== "";
}

/**
 * The first plain terminal without an agent that is not the active pane: the
 * active pane is where the user is typing, so an agent never takes it over.
 */
export function freePaneIndex(tab: Tab): number {
  return tab.panes.findIndex(
    (pane) =>
      !pane.agentConfig && (pane.kind ?? "terminal") === "terminal" && pane.id !== tab.activePaneId,
  );
}

function agentFromEntry(entry: AgentEntry): AgentConfig {
  const agent: AgentConfig = { name: entry.name, cliCommand: entry.cliCommand };
  if (entry.initialPrompt !== undefined) agent.initialPrompt = entry.initialPrompt;
  return agent;
}

/** One pane per cell in `folder`; the i-th entry with a command runs in the i-th pane. */
export function launchPanes(
  layout: Layout,
  folder: string | undefined,
  agents: readonly AgentEntry[] | undefined,
): Pane[] {
  return Array.from({ length: layout.panes }, (_, i) => {
    const pane = freshPane(folder);
    const entry = agents?.[i];
    if (entry && hasCommand(entry.cliCommand)) pane.agentConfig = agentFromEntry(entry);
    return pane;
  });
}

/** The last component of a path, either separator, trailing ones ignored. */
export function lastPathComponent(path: string | undefined): string {
  if (!path) return "";
  const parts = path.split(/[\\/]+/).filter((part) => part !== "");
  return parts[parts.length - 1] ?? "";
}

export interface TitleParts {
  projectName?: string;
  tabProjectName?: string;
  folder?: string;
  tabLaunchFolder?: string;
  mode: WorkspaceMode;
}

export function launchTitle(parts: TitleParts): string {
  return (
    parts.projectName ||
    parts.tabProjectName ||
    lastPathComponent(parts.folder) ||
    lastPathComponent(parts.tabLaunchFolder) ||
    (parts.mode === "swarm" ? "Swarm" : DEFAULT_TAB_TITLE)
  );
}

/** The tab refilled for a new workspace; bindings and folder not given are kept. */
export function launchedTab(tab: Tab, options: LaunchWorkspaceOptions): Tab {
  const layout = layoutById(options.layoutId);
  const folder = folderOrNone(options.folder);
  const mode: WorkspaceMode = isWorkspaceMode(options.mode) ? options.mode : "space";
  const panes = launchPanes(layout, folder, options.agents);
  const next: Tab = {
    ...tab,
    title: launchTitle({
      projectName: options.projectName,
      tabProjectName: tab.projectName,
      folder,
      tabLaunchFolder: tab.launchFolder,
      mode,
    }),
    mode,
    layoutId: layout.id,
    panes,
    activePaneId: panes[0]?.id ?? null,
  };
  if (options.projectId) next.projectId = options.projectId;
  if (options.projectName) next.projectName = options.projectName;
  if (folder !== undefined) next.launchFolder = folder;
  return next;
}

/** The pane a one-off CLI launch runs in. One-shot unless told otherwise. */
export function cliPane(options: LaunchCliOptions, folder: string | undefined): Pane {
  const agentConfig: AgentConfig = {
    name: options.label,
    cliCommand: options.cliCommand,
    oneShot: options.oneShot ?? true,
  };
  if (options.initialPrompt !== undefined) agentConfig.initialPrompt = options.initialPrompt;
  const pane: Pane = { id: makeId("pane"), agentConfig };
  if (folder !== undefined) pane.cwd = folder;
  if (options.worktree) pane.worktree = { ...options.worktree };
  return pane;
}

/**
 * Puts `pane` into the tab, active: in the slot of `replacePaneId` when the tab
 * has it, else in a free pane, else in the last cell of the next larger layout
 * (padded with panes in `folder`). Null when the tab is full.
 */
export function placeCliPane(
  tab: Tab,
  pane: Pane,
  folder: string | undefined,
  replacePaneId?: string,
): Tab | null {
  const replaced = replacePaneId ? tab.panes.findIndex((p) => p.id === replacePaneId) : -1;
  const slot = replaced >= 0 ? replaced : freePaneIndex(tab);
  if (slot >= 0) return { ...tab, panes: replaceAt(tab.panes, slot, pane), activePaneId: pane.id };
  return grownWith(tab, pane, folder);
}

function grownWith(tab: Tab, pane: Pane, folder: string | undefined): Tab | null {
  const next = nextLargerLayout(tab.layoutId);
  if (!next) return null;
  const panes = padPanes(tab.panes, next.panes, folder);
  panes[panes.length - 1] = pane;
  return { ...tab, layoutId: next.id, panes, activePaneId: pane.id };
}

/**
 * Starts `agent` in a free pane (which keeps its slot but becomes a new pane,
 * in `folder` or its own folder), else in the last cell of the next larger
 * layout. Null when the tab is full.
 */
export function placeAgentPane(
  tab: Tab,
  agent: AgentConfig,
  folder?: string,
): { tab: Tab; paneId: string } | null {
  const dir = folderOrNone(folder);
  const free = freePaneIndex(tab);
  const old = tab.panes[free];
  const pane: Pane = { id: makeId("pane"), agentConfig: { ...agent } };
  const cwd = old ? (dir ?? old.cwd) : dir;
  if (cwd !== undefined) pane.cwd = cwd;
  const next = old
    ? { ...tab, panes: replaceAt(tab.panes, free, pane), activePaneId: pane.id }
    : grownWith(tab, pane, dir);
  return next ? { tab: next, paneId: pane.id } : null;
}
