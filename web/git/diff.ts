// A worktree's changes against a base with the texts on both sides, and putting one
// file back the way the base has it.
import { remove } from "../foundation/fs";
import { joinPath, readTextFile } from "../workspace/files/fileSystem";
import { gitError, parseNameStatus, refuseOptionLike, runGit, uncommittedPaths, withUntracked } from "./gitRun";
import type { DiffEntry, FileChange } from "./types";

const UNQUOTED = ["-c", "core.quotepath=false"];

/** The merge base of `baseBranch` and HEAD, or `baseBranch` itself when there is none. */
async function mergeBase(wt: string, baseBranch: string): Promise<string> {
  const result = await runGit(wt, ["merge-base", baseBranch, "HEAD"]);
  return (result.success && result.stdout.trim()) || baseBranch;
}

async function baseText(wt: string, ref: string, change: FileChange): Promise<string> {
  if (change.status === "added") return "";
  const shown = await runGit(wt, ["show", `${ref}:${change.oldPath ?? change.path}`]);
  return shown.success ? shown.stdout : "";
}

/** The worktree file's text; null when it cannot be read (gone, a folder, too large). */
const worktreeText = (wt: string, path: string): Promise<string | null> =>
  readTextFile(joinPath(wt, path)).catch(() => null);

async function entryFor(wt: string, ref: string, change: FileChange,
  uncommitted: (path: string) => boolean): Promise<DiffEntry | null> {
  const base = await baseText(wt, ref, change);
  const entry: DiffEntry = { ...change, base, current: "", uncommitted: uncommitted(change.path) };
  if (change.status !== "deleted") {
    entry.current = (await worktreeText(wt, change.path)) ?? "";
    return entry;
  }
  // Deleted from git's view but still on disk (removed from the index only).
  const still = await worktreeText(wt, change.path);
  if (still === null) return entry;
  if (still === base) return null;
  return { ...entry, status: "modified", current: still };
}

async function diffEntries(wt: string, ref: string, label: string): Promise<DiffEntry[]> {
  const listed = await runGit(wt, [...UNQUOTED, "diff", "--name-status", "-z", ref, "--"]);
  if (!listed.success) throw gitError(listed, `git diff against ${label} failed (${listed.code})`);
  const changes = await withUntracked(wt, parseNameStatus(listed.stdout));
  const paths = await uncommittedPaths(wt);
  // git status names a wholly untracked folder ("dir/"), not the files in it.
  const folders = [...paths].filter((path) => path.endsWith("/"));
  const uncommitted = (path: string) => paths.has(path) || folders.some((folder) => path.startsWith(folder));
  const entries = await Promise.all(changes.map((change) => entryFor(wt, ref, change, uncommitted)));
  return entries.filter((entry): entry is DiffEntry => entry !== null);
}

/** Entries of the changes between `baseRef` itself (no merge base) and the worktree. */
export async function diffAgainst(wt: string, baseRef: string): Promise<DiffEntry[]> {
  refuseOptionLike(baseRef);
  return diffEntries(wt, baseRef, baseRef);
}

/** Everything the worktree's branch and its uncommitted work change since it left `baseBranch`. */
export async function worktreeDiff(wt: string, baseBranch: string): Promise<DiffEntry[]> {
  refuseOptionLike(baseBranch);
  return diffEntries(wt, await mergeBase(wt, baseBranch), baseBranch);
}

export type RevertStep = { git: string[] } | { removeFile: string };

/** The steps that give one file back its state at `baseRef`. */
export function revertPlan(file: FileChange, baseRef: string): RevertStep[] {
  const untrack = (path: string): RevertStep[] => [{ git: ["rm", "-f", "-q", "--", path] }, { removeFile: path }];
  if (file.status === "added") return untrack(file.path);
  if (file.status === "renamed" && file.oldPath) {
    return [{ git: ["checkout", baseRef, "--", file.oldPath] }, ...untrack(file.path)];
  }
  return [{ git: ["checkout", baseRef, "--", file.path] }];
}

/** A path git listed stays inside the worktree; anything else is refused before it is touched. */
function refuseOutside(file: FileChange): void {
  for (const path of [file.path, file.oldPath ?? ""]) {
    if (/^([\\/]|[A-Za-z]:)/.test(path) || path.split(/[\\/]/).includes("..")) {
      throw new Error(`Refusing a path outside the worktree: ${path}`);
    }
  }
}

/** Puts `file` back the way the merge base with `baseBranch` has it. */
export async function revertFileToBase(wt: string, baseBranch: string, file: FileChange): Promise<void> {
  refuseOptionLike(baseBranch);
  refuseOutside(file);
  const baseRef = await mergeBase(wt, baseBranch);
  let gitFailure: Error | null = null;
  for (const step of revertPlan(file, baseRef)) {
    if ("removeFile" in step) {
      try {
        await remove(joinPath(wt, step.removeFile));
        return;
      } catch (error) {
        throw gitFailure ?? error;
      }
    }
    const result = await runGit(wt, step.git);
    const failure = gitError(result, `git ${step.git[0]} failed (${result.code})`);
    if (step.git[0] === "rm") {
      if (result.success) return;
      gitFailure = failure;
    } else if (!result.success) {
      throw failure;
    }
  }
}
