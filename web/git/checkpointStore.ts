// Placeholder: the in-memory checkpoint lists arrive with checkpoints. The signatures are final.
import type { CheckpointRecord } from "./types";

const notBuilt = (): never => { throw new Error("checkpoints are not built yet"); };

/** The pane's checkpoints, oldest first (at most 50); re-renders when they change. */
export const useCheckpoints = (_paneId: string | null): readonly CheckpointRecord[] => notBuilt();
export const checkpointsFor = (_paneId: string): readonly CheckpointRecord[] => notBuilt();
export const paneForWorktree = (_path: string): string | null => notBuilt();
/** Throws Error("restore-disabled") while restore is off. */
export const restore = async (_paneId: string, _worktreePath: string, _oid: string): Promise<{ safetyOid: string }> => notBuilt();
export const clearPane = (_paneId: string): void => notBuilt();
/**
 * After a merge or a removal: the worktree's pane (its recorded one, else the first pane of
 * any tab whose worktree path matches) loses its checkpoint refs and its list.
 */
export const cleanupAfterWorktree = async (_repo: string, _worktreePath: string): Promise<void> => notBuilt();
