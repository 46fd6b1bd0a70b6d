// Pure operations on one tab. Each returns the tab unchanged (same object)
// when there is nothing to do, so the store can skip saving.
import { makeId } from "../foundation/ids";
import { freshPane, layoutById, nextLargerLayout, padPanes, smallestLayoutFor } from "./layouts";
import type { LayoutId, Pane, PaneKind, Tab, TabColor, WorkspaceMode } from "./records";

export const TAB_COLORS: readonly TabColor[] = Object.freeze([
  "orange",
  "red",
  "green",
  "blue",
  "purple",
  "gray",
] satisfies TabColor[]);

export const DEFAULT_TAB_TITLE = "Workspace";

const PANE_KINDS: readonly PaneKind[] = ["terminal", "browser", "thread"];

export function isTabColor(value: unknown): value is TabColor {
  return TAB_COLORS.includes(value as TabColor);
}

export function isPaneKind(value: unknown): value is PaneKind {
  return PANE_KINDS.includes(value as PaneKind);
}

export function isWorkspaceMode(value: unknown): value is WorkspaceMode {
  return value === "space" || value === "swarm";
}

/** Colours cycle with the number of tabs that already exist. */
export function tabColorFor(existingTabs: number): TabColor {
  return TAB_COLORS[existingTabs % TAB_COLORS.length] ?? "orange";
}

/** A tab holding one fresh pane without a folder. */
export function freshTab(mode: WorkspaceMode = "space", color: TabColor = "orange"): Tab {
  const pane = freshPane();
  return {
    id: makeId("tab"),
    title: DEFAULT_TAB_TITLE,
    color,
    mode,
    layoutId: "single",
    panes: [pane],
    activePaneId: pane.id,
  };
}

/** A folder counts only when it names something: "" means none. */
export function folderOrNone(folder: string | undefined): string | undefined {
  return folder === undefined || folder === "" ? undefined : folder;
}

/** Where new panes of the tab start: its launch folder, else its first pane's. */
export function defaultFolder(tab: Tab): string | undefined {
  return folderOrNone(tab.launchFolder) ?? folderOrNone(tab.panes[0]?.cwd);
}

/** Pads or cuts the panes to `layoutId`, keeping the active pane when it survives. */
export function resizeTab(tab: Tab, layoutId: LayoutId, folder?: string): Tab {
  const panes = padPanes(tab.panes, layoutById(layoutId).panes, folder);
  const keep = panes.some((pane) => pane.id === tab.activePaneId);
  return {
    ...tab,
    layoutId,
    panes,
    activePaneId: keep ? tab.activePaneId : (panes[0]?.id ?? null),
  };
}

/** Grows to the next larger layout, the new last pane active. */
export function splitTab(tab: Tab, folder?: string): Tab {
  const next = nextLargerLayout(tab.layoutId);
  if (!next) return tab;
  const panes = padPanes(tab.panes, next.panes, folder);
  return { ...tab, layoutId: next.id, panes, activePaneId: panes[panes.length - 1]?.id ?? null };
}

/** Removes a pane; the layout shrinks to the smallest that still holds the rest. */
export function closePaneOf(tab: Tab, paneId: string): Tab {
  if (!tab.panes.some((pane) => pane.id === paneId)) return tab;
  const panes = tab.panes.filter((pane) => pane.id !== paneId);
  const first = panes[0];
  if (!first) {
    const pane = freshPane();
    return { ...tab, layoutId: "single", panes: [pane], activePaneId: pane.id };
  }
  const activePaneId = tab.activePaneId === paneId ? first.id : tab.activePaneId;
  return { ...tab, layoutId: smallestLayoutFor(panes.length).id, panes, activePaneId };
}

/** Replaces the panes, padded or cut to the layout (unknown ids: single); the first active. */
export function withPanes(tab: Tab, panes: readonly Pane[], layoutId?: string): Tab {
  const layout = layoutById(layoutId);
  const next = padPanes(panes, layout.panes);
  return { ...tab, layoutId: layout.id, panes: next, activePaneId: next[0]?.id ?? null };
}

export function withActivePane(tab: Tab, paneId: string): Tab {
  if (tab.activePaneId === paneId || !tab.panes.some((pane) => pane.id === paneId)) return tab;
  return { ...tab, activePaneId: paneId };
}

export function withPaneKind(tab: Tab, paneId: string, kind: PaneKind): Tab {
  if (!isPaneKind(kind)) return tab;
  const index = tab.panes.findIndex((pane) => pane.id === paneId);
  const pane = tab.panes[index];
  if (!pane || (pane.kind ?? "terminal") === kind) return tab;
  return { ...tab, panes: replaceAt(tab.panes, index, { ...pane, kind }) };
}

/** The pane under a new id (its view starts afresh), counting the respawn. */
export function respawnedIn(tab: Tab, paneId: string): { tab: Tab; newId: string } | null {
  const index = tab.panes.findIndex((pane) => pane.id === paneId);
  const pane = tab.panes[index];
  if (!pane) return null;
  const newId = makeId("pane");
  const respawns = (pane.respawns ?? 0) + 1;
  const panes = replaceAt(tab.panes, index, { ...pane, id: newId, respawns });
  const activePaneId = tab.activePaneId === paneId ? newId : tab.activePaneId;
  return { tab: { ...tab, panes, activePaneId }, newId };
}

/** Commits an edited title: trimmed, and an empty one keeps the old title. */
export function renamed(tab: Tab, title: string): Tab {
  const trimmed = typeof title === "string" ? title.trim() : "";
  if (trimmed === "" || trimmed === tab.title) return tab;
  return { ...tab, title: trimmed };
}

export function replaceAt<T>(list: readonly T[], index: number, item: T): T[] {
  const copy = list.slice();
  copy[index] = item;
  return copy;
}
