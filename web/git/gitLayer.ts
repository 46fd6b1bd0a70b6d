// One function per git operation, each with fixed arguments and a fixed reading of git's
// output. Reading operations turn a failed run into absence; changing ones throw git's
// own words, or a fixed sentence when git said nothing.
import { joinPath, pathExists } from "../workspace/files/fileSystem";
import { gitError, gitOutput, refuseOptionLike, runGit } from "./gitRun";
import { isInsideBase } from "./paths";
import type { RepoState, WorktreeRecord, WorktreeStatus } from "./types";

export { diffAgainst, revertFileToBase, revertPlan, worktreeDiff } from "./diff";
export { pullRequestUrl, resolveBranchName, slugify } from "./naming";
export { sanitizeForPath } from "./paths";

/** Stdout of a run that succeeded, trimmed; null when it failed or could not start. */
async function trimmedOutput(cwd: string, args: string[], env?: Record<string, string>): Promise<string | null> {
  try {
    const result = await runGit(cwd, args, env);
    return result.success ? result.stdout.trim() : null;
  } catch {
    return null;
  }
}

export async function isGitRepo(cwd: string): Promise<boolean> {
  return (await trimmedOutput(cwd, ["rev-parse", "--is-inside-work-tree"])) === "true";
}

/** The checked-out branch's short name; null when detached or not a repository. */
export async function currentBranch(cwd: string): Promise<string | null> {
  return (await trimmedOutput(cwd, ["symbolic-ref", "--short", "HEAD"])) || null;
}

export async function remoteUrl(cwd: string): Promise<string | null> {
  return trimmedOutput(cwd, ["remote", "get-url", "origin"]);
}

/** Reads `git worktree list --porcelain`: a "worktree" line starts each record. */
export function parseWorktreeList(text: string): WorktreeRecord[] {
  const records: WorktreeRecord[] = [];
  let current: WorktreeRecord | null = null;
  const emit = () => {
    if (current?.path) records.push(current);
  };
  for (const line of text.split("\n")) {
    if (line.startsWith("worktree ")) {
      emit();
      current = { path: line.slice(9).trim(), branch: null, head: null };
    } else if (current && line.startsWith("HEAD ")) {
      current.head = line.slice(5).trim().slice(0, 7);
    } else if (current && line.startsWith("branch ")) {
      current.branch = line.slice(7).trim().replace(/^refs\/heads\//, "");
    }
  }
  emit();
  return records;
}

export async function listWorktrees(repo: string): Promise<WorktreeRecord[]> {
  try {
    const result = await runGit(repo, ["worktree", "list", "--porcelain"]);
    return result.success ? parseWorktreeList(result.stdout) : [];
  } catch {
    return [];
  }
}

export async function listWorktreeStatus(repo: string): Promise<WorktreeStatus[]> {
  const worktrees = await listWorktrees(repo);
  return Promise.all(worktrees.map(async (wt) => {
    // A worktree whose folder is gone cannot even start git: its state is unknown.
    const status = await trimmedOutput(wt.path, ["status", "--porcelain"]);
    return { ...wt, isMain: !isInsideBase(repo, wt.path), dirty: status === null ? null : status !== "" };
  }));
}

/** Commits everything pending in `wt`; false when there was nothing to commit. */
export async function commitAllInWorktree(wt: string, message: string): Promise<boolean> {
  const status = await gitOutput(wt, ["status", "--porcelain"],
    "Could not read the worktree's status, so its pending work was not committed.");
  if (status.trim() === "") return false;
  await gitOutput(wt, ["add", "-A"], "git add failed");
  await gitOutput(wt, ["commit", "-m", message], "git commit failed");
  return true;
}

/** Deletes a branch whatever its merge state; the outcome is not reported. */
export async function deleteBranch(repo: string, branch: string): Promise<void> {
  if (branch.startsWith("-")) return;
  await runGit(repo, ["branch", "-D", branch]).catch(() => undefined);
}

/**
 * Merges `branch` into `base` in the repository's own checkout and leaves it on `base`.
 * Refused while tracked files have changes: switching branches could carry them along
 * and aborting a failed merge could not always restore them. A failed merge is aborted
 * and the checkout returned to the branch it was on.
 */
export async function mergeBranch(repo: string, branch: string, base: string): Promise<string> {
  refuseOptionLike(branch, base);
  const previous = (await currentBranch(repo)) ?? (await trimmedOutput(repo, ["rev-parse", "HEAD"]));
  const pending = await gitOutput(repo, ["status", "--porcelain", "--untracked-files=no"],
    "Could not read the repository's status, so nothing was merged.");
  if (pending.trim() !== "") {
    throw new Error("The repository has uncommitted changes; commit or stash them before merging.");
  }
  await gitOutput(repo, ["checkout", base], `checkout ${base} failed`);
  const merged = await runGit(repo, ["merge", "--no-edit", branch]);
  if (merged.success) return merged.stdout.trim();
  await runGit(repo, ["merge", "--abort"]);
  if (previous && previous !== base) await runGit(repo, ["checkout", previous]);
  throw gitError(merged, `merge ${branch} failed (conflicts?)`);
}

/** Pushes `branch` to origin and makes it the upstream; never waits for a password prompt. */
export async function pushBranch(wt: string, branch: string): Promise<void> {
  refuseOptionLike(branch);
  await gitOutput(wt, ["push", "-u", "origin", branch], "git push failed", { GIT_TERMINAL_PROMPT: "0" });
}

const READ_ENV = { GIT_OPTIONAL_LOCKS: "0" };

/** What a hand-off brief says about the repository at `cwd`; reading never takes git's index lock. */
export async function readRepoState(cwd?: string): Promise<RepoState> {
  if (!cwd) return { isRepo: false };
  try {
    if (!(await isGitRepo(cwd))) return { isRepo: false };
    const run = (args: string[]) => runGit(cwd, args, READ_ENV);
    const [top, symbolic, status, diffStat, staged, head, log] = await Promise.all([
      // The git folder too: in a linked worktree ".git" is a file and the index lives elsewhere.
      run(["rev-parse", "--show-toplevel", "--absolute-git-dir"]),
      run(["symbolic-ref", "--short", "HEAD"]),
      run(["status", "--porcelain"]),
      run(["diff", "--stat"]),
      run(["diff", "--cached", "--stat"]),
      run(["rev-parse", "--short", "HEAD"]),
      run(["log", "--oneline", "-n", "5"]),
    ]);
    const [root, gitDir] = top.success ? top.stdout.split("\n").map((line) => line.trim()) : [];
    const raw = (result: typeof status) => (result.success ? result.stdout : undefined);
    return {
      isRepo: true,
      root: root || undefined,
      branch: symbolic.success ? symbolic.stdout.trim() || null : null,
      status: raw(status),
      diffStat: raw(diffStat),
      stagedDiffStat: raw(staged),
      headSha: head.success ? head.stdout.trim() : undefined,
      recentCommits: raw(log),
      indexLocked: root ? await pathExists(joinPath(gitDir || joinPath(root, ".git"), "index.lock")) : false,
    };
  } catch {
    return { isRepo: false };
  }
}
