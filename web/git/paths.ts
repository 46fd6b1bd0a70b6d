// Where worktrees live and how their paths compare. Pure: no git, no files.
import { baseName, joinPath, parentPath } from "../workspace/files/fileSystem";

const normalize = (path: string): string => path.replace(/\\/g, "/").replace(/\/+$/, "").toLowerCase();

/** Paths equal after "\\" → "/", trailing slashes dropped and lower-casing. */
export function samePath(a: string, b: string): boolean {
  return normalize(a) === normalize(b);
}

/**
 * `path` equals `folder` or lies below it, compared as samePath does. A path with a ".."
 * step is never inside: written below the folder, it may still lead out of it.
 */
export function isPathInside(path: string, folder: string): boolean {
  const p = normalize(path);
  if (p.split("/").includes("..")) return false;
  const f = normalize(folder);
  return p === f || p.startsWith(`${f}/`);
}

/** The folder beside the repository, named after it plus "-worktrees". */
export function defaultWorktreeBase(repo: string): string {
  const name = `${baseName(repo)}-worktrees`;
  const parent = parentPath(repo);
  return parent === "" ? joinPath(repo, name) : joinPath(parent, name);
}

/** The repository's own ".worktrees" folder: accepted as a base, never created here. */
export function harnessWorktreeBase(repo: string): string {
  return joinPath(repo, ".worktrees");
}

export function isInsideBase(repo: string, path: string): boolean {
  return isPathInside(path, defaultWorktreeBase(repo)) || isPathInside(path, harnessWorktreeBase(repo));
}

/** A branch name as one folder name: every "/" and "\\" becomes "-". */
export function sanitizeForPath(branch: string): string {
  return branch.replace(/[\\/]/g, "-");
}
