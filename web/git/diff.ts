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

/** Where a change's base text lives: the old path of a rename, else the path. */
const basePath = (change: FileChange): string => change.oldPath ?? change.path;

async function shownText(wt: string, ref: string, path: string): Promise<string> {
  const shown = await runGit(wt, ["show", `${ref}:${path}`]);
  return shown.success ? shown.stdout : "";
}

// Objects per git run: keeps the command line far below every system's limit.
const BATCH = 200;

function chunks<T>(items: T[]): T[][] {
  const out: T[][] = [];
  for (let i = 0; i < items.length; i += BATCH) out.push(items.slice(i, i + BATCH));
  return out;
}

/** Reads `ls-tree -l -z`: "<mode> <type> <id> <size>\t<path>", blobs only. */
function parseBlobList(text: string): Map<string, { id: string; size: number }> {
  const blobs = new Map<string, { id: string; size: number }>();
  for (const record of text.split("\0")) {
    const match = /^\d+ blob ([0-9a-f]+) +(\d+)\t(.*)$/s.exec(record);
    if (match) blobs.set(match[3]!, { id: match[1]!, size: Number(match[2]) });
  }
  return blobs;
}

/**
 * The texts of many files at `ref` in a few git runs instead of one per file: the blob ids
 * and byte sizes from ls-tree, then the blobs back to back from one show, cut at those
 * sizes. A chunk whose output does not add up (bytes that were not UTF-8) is left out, and
 * its files are read one by one.
 */
async function batchedTexts(wt: string, ref: string, paths: string[]): Promise<Map<string, string>> {
  const texts = new Map<string, string>();
  const encoder = new TextEncoder();
  const decoder = new TextDecoder();
  for (const group of chunks(paths)) {
    const listed = await runGit(wt, ["--literal-pathspecs", "ls-tree", "-r", "-l", "-z", "--full-tree", ref, "--", ...group]);
    if (!listed.success) continue;
    const blobs = parseBlobList(listed.stdout);
    const ids = [...new Set([...blobs.values()].map((blob) => blob.id))];
    const sizes = new Map([...blobs.values()].map((blob) => [blob.id, blob.size]));
    for (const idGroup of chunks(ids)) {
      const shown = await runGit(wt, ["show", ...idGroup]);
      if (!shown.success) continue;
      // Replacement characters never shorten the text, so equal totals mean every cut is exact.
      const bytes = encoder.encode(shown.stdout);
      if (bytes.length !== idGroup.reduce((sum, id) => sum + sizes.get(id)!, 0)) continue;
      const byId = new Map<string, string>();
      let at = 0;
      for (const id of idGroup) {
        byId.set(id, decoder.decode(bytes.subarray(at, at + sizes.get(id)!)));
        at += sizes.get(id)!;
      }
      for (const [path, blob] of blobs) if (byId.has(blob.id)) texts.set(path, byId.get(blob.id)!);
    }
  }
  return texts;
}

/** The worktree file's text; null when it cannot be read (gone, a folder, too large). */
const worktreeText = (wt: string, path: string): Promise<string | null> =>
  readTextFile(joinPath(wt, path)).catch(() => null);

async function entryFor(wt: string, ref: string, change: FileChange, batched: Map<string, string>,
  uncommitted: (path: string) => boolean): Promise<DiffEntry | null> {
  const base = change.status === "added" ? "" : batched.get(basePath(change)) ?? await shownText(wt, ref, basePath(change));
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
  const batched = await batchedTexts(wt, ref, changes.filter((c) => c.status !== "added").map(basePath));
  const entries = await Promise.all(changes.map((change) => entryFor(wt, ref, change, batched, uncommitted)));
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
