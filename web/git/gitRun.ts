// The smallest pieces every git operation shares: one run of git through the native
// host, the error a failed run turns into, and the readers of git's NUL-separated lists.
import { runGit as hostRunGit, type GitRunResult } from "../foundation/hostCommands";
import type { ChangeStatus, FileChange } from "./types";

export type { GitRunResult };

/** One run of git in `cwd`; a non-zero exit is a result, not a rejection. */
export function runGit(cwd: string, args: string[], env?: Record<string, string>): Promise<GitRunResult> {
  return hostRunGit(cwd, args, env ?? null);
}

/**
 * Throws when a branch or revision name from outside starts with "-": git would read it as
 * an option, and a name git itself accepts never does.
 */
export function refuseOptionLike(...names: string[]): void {
  for (const name of names) {
    if (name.startsWith("-")) throw new Error(`Not a valid branch or revision name: ${name}`);
  }
}

/** The error of a failed run: git's own words, or `fallback` when it said nothing. */
export function gitError(result: GitRunResult, fallback: string): Error {
  return new Error(result.stderr.trim() || fallback);
}

/** Runs git and returns its stdout; a failure throws git's words or `fallback`. */
export async function gitOutput(cwd: string, args: string[], fallback: string,
  env?: Record<string, string>): Promise<string> {
  const result = await runGit(cwd, args, env);
  if (!result.success) throw gitError(result, fallback);
  return result.stdout;
}

const CHANGE_LETTERS: Record<string, ChangeStatus> = {
  A: "added", M: "modified", D: "deleted", R: "renamed", C: "modified",
};

/** Reads `git diff --name-status -z`: a letter piece, then one path, or two for R and C. */
export function parseNameStatus(text: string): FileChange[] {
  const pieces = text.split("\0").filter((piece) => piece !== "");
  const changes: FileChange[] = [];
  for (let i = 0; i < pieces.length; i++) {
    const letter = pieces[i]![0]!;
    const status = CHANGE_LETTERS[letter] ?? "other";
    if (letter === "R" || letter === "C") {
      const oldPath = pieces[++i];
      const path = pieces[++i];
      if (path === undefined || oldPath === undefined) continue;
      changes.push({ path, status, oldPath });
    } else {
      const path = pieces[++i];
      if (path === undefined) continue;
      changes.push({ path, status });
    }
  }
  return changes;
}

/** Files git does not track and does not ignore, as additions. */
export async function untrackedFiles(cwd: string): Promise<FileChange[]> {
  const result = await runGit(cwd, ["-c", "core.quotepath=false", "ls-files", "--others", "--exclude-standard", "-z"]);
  if (!result.success) throw gitError(result, `git ls-files (untracked) failed (${result.code})`);
  return result.stdout.split("\0").filter((p) => p !== "").map((path) => ({ path, status: "added" }));
}

/** Paths with changes not yet committed: staged, unstaged or untracked. */
export async function uncommittedPaths(cwd: string): Promise<Set<string>> {
  const result = await runGit(cwd, ["-c", "core.quotepath=false", "status", "--porcelain", "-z"]);
  if (!result.success) throw gitError(result, `git status failed (${result.code})`);
  const pieces = result.stdout.split("\0");
  const paths = new Set<string>();
  for (let i = 0; i < pieces.length; i++) {
    const piece = pieces[i]!;
    if (piece.length <= 3) continue;
    paths.add(piece.slice(3));
    // A rename or copy, in the index or in the worktree, is followed by its source path.
    if (/[RC]/.test(piece.slice(0, 2))) i++;
  }
  return paths;
}

/** `changes` followed by the untracked files not already among them. */
export async function withUntracked(cwd: string, changes: FileChange[]): Promise<FileChange[]> {
  const listed = new Set(changes.map((c) => c.path));
  return [...changes, ...(await untrackedFiles(cwd)).filter((c) => !listed.has(c.path))];
}
