// Placeholder: the worktree manager arrives with the git layer. The signatures are final.
import type { CreatedWorktree, RemoveOutcome } from "./types";

const notBuilt = (): never => { throw new Error("the worktree manager is not built yet"); };

export const WORKTREE_BRANCH_TEMPLATE = "tarsel/{{task_slug}}";
/** Paths equal after "\\" → "/", trailing slashes dropped and lower-casing. */
export const samePath = (_a: string, _b: string): boolean => notBuilt();
/** `path` equals `folder` or lies below it, compared as samePath does. */
export const isPathInside = (_path: string, _folder: string): boolean => notBuilt();
export const defaultWorktreeBase = (_repo: string): string => notBuilt();
export const isInsideBase = (_repo: string, _path: string): boolean => notBuilt();
export const createWorktree = async (_repo: string, _branch: string, _base?: string): Promise<CreatedWorktree> => notBuilt();
export const removeWorktree = async (_repo: string, _path: string,
  _options?: { force?: boolean }): Promise<RemoveOutcome> => notBuilt();
