// The latest command-block snapshot of every mounted terminal pane. Panes write
// here (at most once per frame); the tab bar, pane footers, the rail's block
// list, confirmations and notifications read from here. Nothing is persisted.
import { create } from "zustand";

import { isPaneWorking } from "./blocks/status";
import type { CommandBlock } from "./blocks/types";

interface PaneBlocksState {
  byPane: Readonly<Record<string, readonly CommandBlock[]>>;
}

export const usePaneBlocks = create<PaneBlocksState>()(() => ({ byPane: {} }));

const NO_BLOCKS: readonly CommandBlock[] = [];

export function setPaneBlocks(paneId: string, blocks: readonly CommandBlock[]): void {
  usePaneBlocks.setState((state) =>
    state.byPane[paneId] === blocks ? state : { byPane: { ...state.byPane, [paneId]: blocks } },
  );
}

/** Forgets a pane's blocks when its view unmounts (closed, respawned, workspace closed). */
export function clearPaneBlocks(paneId: string): void {
  usePaneBlocks.setState((state) => {
    if (!(paneId in state.byPane)) return state;
    const byPane = { ...state.byPane };
    delete byPane[paneId];
    return { byPane };
  });
}

export function paneBlocks(paneId: string): readonly CommandBlock[] {
  return usePaneBlocks.getState().byPane[paneId] ?? NO_BLOCKS;
}

/** Whether the pane's last block shows work in progress; unknown panes are idle. */
export function isPaneWorkingById(paneId: string): boolean {
  return isPaneWorking(paneBlocks(paneId));
}

/** View binding: a pane's blocks, re-rendering only when they change. */
export function usePaneBlockList(paneId: string | null | undefined): readonly CommandBlock[] {
  return usePaneBlocks((state) => (paneId ? state.byPane[paneId] : undefined) ?? NO_BLOCKS);
}
