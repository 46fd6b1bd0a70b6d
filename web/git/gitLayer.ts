// Placeholder: the git operations arrive with the git layer. The signatures are final.
import type { DiffEntry, FileChange, RepoState, WorktreeRecord, WorktreeStatus } from "./types";

const notBuilt = (): never => { throw new Error("the git layer is not built yet"); };

export const isGitRepo = async (_cwd: string): Promise<boolean> => notBuilt();
export const currentBranch = async (_cwd: string): Promise<string | null> => notBuilt();
export const remoteUrl = async (_cwd: string): Promise<string | null> => notBuilt();
export const listWorktrees = async (_repo: string): Promise<WorktreeRecord[]> => notBuilt();
export const listWorktreeStatus = async (_repo: string): Promise<WorktreeStatus[]> => notBuilt();
export const commitAllInWorktree = async (_wt: string, _message: string): Promise<boolean> => notBuilt();
export const deleteBranch = async (_repo: string, _branch: string): Promise<void> => notBuilt();
export const mergeBranch = async (_repo: string, _branch: string, _base: string): Promise<string> => notBuilt();
export const pushBranch = async (_wt: string, _branch: string): Promise<void> => notBuilt();
export const worktreeDiff = async (_wt: string, _baseBranch: string): Promise<DiffEntry[]> => notBuilt();
/** Entries of the changes between `baseRef` itself (no merge base) and the worktree. */
export const diffAgainst = async (_wt: string, _baseRef: string): Promise<DiffEntry[]> => notBuilt();
export const revertFileToBase = async (_wt: string, _baseBranch: string, _file: FileChange): Promise<void> => notBuilt();
export const readRepoState = async (_cwd?: string): Promise<RepoState> => notBuilt();
export const slugify = (_text: string): string => notBuilt();
export const resolveBranchName = (_template: string,
  _options: { taskSlug?: string; taskId?: string; now?: number }): string => notBuilt();
export const pullRequestUrl = (_remote: string, _base: string, _branch: string): string | null => notBuilt();
