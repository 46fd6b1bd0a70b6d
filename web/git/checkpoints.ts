// Placeholder: checkpoints arrive with their own change. The signatures are final.
import type { DiffEntry } from "./types";

const notBuilt = (): never => { throw new Error("checkpoints are not built yet"); };

export const restoreToCheckpoint = async (_wt: string, _paneId: string, _oid: string): Promise<{ safetyOid: string }> => notBuilt();
export const cleanupCheckpointRefs = async (_repo: string, _paneId: string): Promise<void> => notBuilt();
/** What changed between the checkpoint commit and the worktree as it is now. */
export const diffSinceCheckpoint = async (_wt: string, _oid: string): Promise<DiffEntry[]> => notBuilt();
