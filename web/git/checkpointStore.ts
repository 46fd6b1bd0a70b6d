// The checkpoints of each pane, in memory only: every finished command of a worktree pane
// queues a snapshot behind the pane's earlier ones; the Worktrees panel lists, diffs and
// restores them. The refs in the repository outlive this list until cleanup.
import { create } from "zustand";

import { CHECKPOINT_RESTORE_SWITCH } from "../foundation/settings";
import type { CommandBlock } from "../workspace/blocks/types";
import { useWorkspaceStore } from "../workspace/workspaceStore";
import { cleanupCheckpointRefs, RestoreError, restoreToCheckpoint, SAFETY_MESSAGE,
  snapshotCheckpoint } from "./checkpoints";
import type { CheckpointRecord } from "./types";

export const MAX_CHECKPOINTS = 50;
const LABEL_LENGTH = 60;

interface PaneCheckpoints {
  /** Oldest first, the newest MAX_CHECKPOINTS. */
  list: readonly CheckpointRecord[];
  worktreePath: string;
  /** Ids of the command blocks already captured (or being captured). */
  done: ReadonlySet<string>;
  nextSeq: number;
  /** The last queued snapshot job; the next one starts after it. */
  tail: Promise<void>;
}

interface CheckpointState {
  byPane: Readonly<Record<string, PaneCheckpoints>>;
}

export const useCheckpointStore = create<CheckpointState>()(() => ({ byPane: {} }));

const NO_CHECKPOINTS: readonly CheckpointRecord[] = [];

const entryOf = (paneId: string): PaneCheckpoints | undefined => useCheckpointStore.getState().byPane[paneId];

function putEntry(paneId: string, entry: PaneCheckpoints): void {
  useCheckpointStore.setState((state) => ({ byPane: { ...state.byPane, [paneId]: entry } }));
}

/** What the list shows for a block: its command on one line, cut to 60 characters, and a failed exit. */
export function blockLabel(block: Pick<CommandBlock, "command" | "exitCode">): string {
  const line = block.command.trim().replace(/\s+/g, " ");
  const short = line.length > LABEL_LENGTH ? `${line.slice(0, LABEL_LENGTH - 3)}…` : line;
  return block.exitCode !== null && block.exitCode !== 0 ? `${short} (exit ${block.exitCode})` : short;
}

/**
 * The newest finished block not yet captured, skipping finished bare Enters; null when the
 * newest finished real command was already captured.
 */
export function blockToCapture(blocks: readonly CommandBlock[], done: ReadonlySet<string>): CommandBlock | null {
  for (let i = blocks.length - 1; i >= 0; i--) {
    const block = blocks[i]!;
    if (block.state !== "done") continue;
    if (done.has(block.id)) return null;
    if (block.command.trim() !== "") return block;
  }
  return null;
}

function appendCheckpoint(paneId: string, record: CheckpointRecord): void {
  const entry = entryOf(paneId);
  // The pane was cleared while its snapshot ran.
  if (entry === undefined) return;
  putEntry(paneId, { ...entry, list: [...entry.list, record].slice(-MAX_CHECKPOINTS) });
}

/** Called with every new block snapshot of a pane attached to a worktree. */
export function maybeSnapshot(paneId: string, worktreePath: string | undefined,
  blocks: readonly CommandBlock[]): void {
  if (!worktreePath) return;
  const entry = entryOf(paneId) ?? {
    list: NO_CHECKPOINTS, worktreePath, done: new Set<string>(), nextSeq: 1, tail: Promise.resolve(),
  };
  const block = blockToCapture(blocks, entry.done);
  if (block === null) return;
  const seq = entry.nextSeq;
  const label = blockLabel(block);
  const job = async () => {
    const oid = await snapshotCheckpoint(worktreePath, paneId, seq, label).catch(() => null);
    if (oid !== null) appendCheckpoint(paneId, { oid, seq, label, command: block.command, at: Date.now() });
  };
  // Recorded before any git runs, so a repeated report of the same blocks finds the block done.
  putEntry(paneId, {
    ...entry,
    worktreePath,
    done: new Set(entry.done).add(block.id),
    nextSeq: seq + 1,
    tail: entry.tail.then(job).catch(() => {}),
  });
}

export function checkpointsFor(paneId: string): readonly CheckpointRecord[] {
  return entryOf(paneId)?.list ?? NO_CHECKPOINTS;
}

/** The pane's checkpoints, oldest first (at most 50); re-renders when they change. */
export function useCheckpoints(paneId: string | null): readonly CheckpointRecord[] {
  return useCheckpointStore((state) => (paneId === null ? undefined : state.byPane[paneId]?.list) ?? NO_CHECKPOINTS);
}

const folderSpelling = (path: string): string => path.replace(/\\/g, "/").replace(/\/+$/, "");

/** Paths as one folder, however spelled: "/" separators, no trailing one, any case. */
export function samePath(a: string, b: string): boolean {
  return folderSpelling(a).toLowerCase() === folderSpelling(b).toLowerCase();
}

/**
 * The panes recorded for the worktree at `path`. Folders that differ only in case are one
 * folder where the file system ignores case, but two on Linux: a pane recorded with the exact
 * spelling wins, so one worktree's cleanup never takes another's checkpoints.
 */
function panesOfWorktree(path: string): string[] {
  const entries = Object.entries(useCheckpointStore.getState().byPane);
  const exact = entries.filter(([, entry]) => folderSpelling(entry.worktreePath) === folderSpelling(path));
  const matching = exact.length > 0 ? exact : entries.filter(([, entry]) => samePath(entry.worktreePath, path));
  return matching.map(([paneId]) => paneId);
}

export function paneForWorktree(path: string): string | null {
  return panesOfWorktree(path)[0] ?? null;
}

export function restoreAllowed(): boolean {
  return CHECKPOINT_RESTORE_SWITCH || useWorkspaceStore.getState().checkpointRestore;
}

/**
 * Throws Error("restore-disabled") while restore is off. When a restore fails after its
 * safety snapshot, that snapshot joins the list: it is the undo point of a half-rewritten worktree.
 */
export async function restore(paneId: string, worktreePath: string, oid: string): Promise<{ safetyOid: string }> {
  if (!restoreAllowed()) throw new Error("restore-disabled");
  try {
    return await restoreToCheckpoint(worktreePath, paneId, oid);
  } catch (e) {
    if (e instanceof RestoreError && entryOf(paneId) !== undefined) {
      appendCheckpoint(paneId, { oid: e.safetyOid, seq: e.safetySeq, label: SAFETY_MESSAGE, command: "", at: Date.now() });
    }
    throw e;
  }
}

export function clearPane(paneId: string): void {
  useCheckpointStore.setState((state) => {
    if (!(paneId in state.byPane)) return state;
    const byPane = { ...state.byPane };
    delete byPane[paneId];
    return { byPane };
  });
}

function firstPaneOfWorktree(path: string): string | null {
  for (const tab of useWorkspaceStore.getState().tabs) {
    const pane = tab.panes.find((p) => p.worktree !== undefined && samePath(p.worktree.path, path));
    if (pane) return pane.id;
  }
  return null;
}

/**
 * After a merge or a removal: the worktree's panes (those recorded for it, else the first pane
 * of any tab whose worktree path matches) lose their checkpoint refs and their lists. Every
 * recorded pane, not only the first: panes attached to one worktree each keep their own refs.
 */
export async function cleanupAfterWorktree(repo: string, worktreePath: string): Promise<void> {
  const recorded = panesOfWorktree(worktreePath);
  const fromTabs = firstPaneOfWorktree(worktreePath);
  const paneIds = recorded.length > 0 ? recorded : fromTabs === null ? [] : [fromTabs];
  for (const paneId of paneIds) {
    // A snapshot still queued would otherwise write its ref after the cleanup.
    await entryOf(paneId)?.tail;
    await cleanupCheckpointRefs(repo, paneId).catch(() => {});
    clearPane(paneId);
  }
}
