// Records the git layer hands to the worktree manager, checkpoints and the Worktrees panel.

/** One worktree as `git worktree list --porcelain` describes it. */
export interface WorktreeRecord {
  path: string;
  /** Short name without refs/heads/; null when detached. */
  branch: string | null;
  /** First 7 characters of the commit id; null when unknown. */
  head: string | null;
}

export interface WorktreeStatus extends WorktreeRecord {
  /** Outside both managed bases: the repository's own checkout or one the user made. */
  isMain: boolean;
  /** Null when the status could not be read. */
  dirty: boolean | null;
}

export type ChangeStatus = "added" | "modified" | "deleted" | "renamed" | "other";

export interface FileChange {
  path: string;
  status: ChangeStatus;
  /** Only for renames. */
  oldPath?: string;
}

export interface DiffEntry {
  path: string;
  status: ChangeStatus;
  /** Text at the base commit; empty when absent there. */
  base: string;
  /** Text in the worktree; empty when absent there. */
  current: string;
  /** Not committed on the worktree's branch yet. */
  uncommitted: boolean;
  oldPath?: string;
}

export interface CreatedWorktree {
  path: string;
  branch: string;
  head: string | null;
}

export interface RemoveOutcome {
  removed: boolean;
  /** Uncommitted or untracked files stopped a removal without force. */
  dirtyBlocked: boolean;
}

/** The repository as a hand-off brief reports it. */
export interface RepoState {
  isRepo: boolean;
  root?: string;
  branch?: string | null;
  status?: string;
  diffStat?: string;
  stagedDiffStat?: string;
  headSha?: string;
  recentCommits?: string;
  indexLocked?: boolean;
}

/** A restore point of a pane, kept in memory. */
export interface CheckpointRecord {
  oid: string;
  seq: number;
  label: string;
  command: string;
  /** Epoch milliseconds. */
  at: number;
}
