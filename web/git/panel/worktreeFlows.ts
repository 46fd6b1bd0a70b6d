// The git work behind the Worktrees panel's buttons. Each flow throws an error whose
// message is ready to show; the panel only keeps state.
import { openUrl } from "../../foundation/opener";
import { cleanupAfterWorktree } from "../checkpointStore";
import {
  commitAllInWorktree,
  currentBranch,
  deleteBranch,
  isGitRepo,
  listWorktreeStatus,
  mergeBranch,
  pullRequestUrl,
  pushBranch,
  remoteUrl,
  worktreeDiff,
} from "../gitLayer";
import type { DiffEntry, WorktreeStatus } from "../types";
import { removeWorktree } from "../worktrees";

/** The worktrees of `repo`, or null when it is not a git repository. */
export async function readWorktrees(repo: string): Promise<WorktreeStatus[] | null> {
  if (!(await isGitRepo(repo))) return null;
  return listWorktreeStatus(repo);
}

/** The branch work merges into: the repository's current one, "main" when unreadable. */
export async function baseBranch(repo: string): Promise<string> {
  try {
    return (await currentBranch(repo)) ?? "main";
  } catch {
    return "main";
  }
}

export interface Review {
  base: string;
  entries: DiffEntry[];
}

export async function readReview(repo: string, worktreePath: string): Promise<Review> {
  const base = await baseBranch(repo);
  return { base, entries: await worktreeDiff(worktreePath, base) };
}

/** After the worktree is gone: its checkpoints, then its branch. */
export async function forgetWorktree(repo: string, path: string, branch: string | null): Promise<void> {
  await cleanupAfterWorktree(repo, path).catch(() => undefined);
  if (branch) await deleteBranch(repo, branch);
}

export type RemoveResult = "removed" | "dirty";

export async function removeWorktreeAndBranch(
  repo: string,
  worktree: WorktreeStatus,
  force: boolean,
): Promise<RemoveResult> {
  const outcome = await removeWorktree(repo, worktree.path, force ? { force: true } : undefined);
  if (!force && outcome.dirtyBlocked) return "dirty";
  if (!outcome.removed) throw new Error("git worktree remove failed; left for manual cleanup");
  await forgetWorktree(repo, worktree.path, worktree.branch);
  return "removed";
}

export const hasUncommitted = (entries: readonly DiffEntry[]): boolean =>
  entries.some((entry) => entry.uncommitted);

/** Commits pending work, merges the branch into the base, then removes the worktree. */
export async function mergeWorktree(
  repo: string,
  worktreePath: string,
  branch: string,
  entries: readonly DiffEntry[],
): Promise<void> {
  if (hasUncommitted(entries)) {
    await commitAllInWorktree(worktreePath, `Tarsel: commit pending work before merging ${branch}`);
  }
  await mergeBranch(repo, branch, await baseBranch(repo));
  const outcome = await removeWorktree(repo, worktreePath);
  if (!outcome.removed) {
    throw new Error(
      outcome.dirtyBlocked
        ? `${branch} merged, but its worktree still has uncommitted or untracked files, so it was left in place. Commit or discard them, then remove it.`
        : `${branch} merged, but its worktree could not be removed, so it was left in place.`,
    );
  }
  await forgetWorktree(repo, worktreePath, branch);
}

/**
 * Commits pending work, pushes the branch and opens its pull-request page. A message for
 * the user when the remote is not on GitHub, else null.
 */
export async function pushForPullRequest(
  repo: string,
  worktreePath: string,
  branch: string,
  entries: readonly DiffEntry[],
): Promise<string | null> {
  if (hasUncommitted(entries)) {
    await commitAllInWorktree(worktreePath, `Tarsel: commit pending work before opening a PR for ${branch}`);
  }
  await pushBranch(worktreePath, branch);
  const base = await baseBranch(repo);
  const address = pullRequestUrl((await remoteUrl(repo)) ?? "", base, branch);
  if (address === null) {
    return `Pushed ${branch}. The remote is not GitHub, so open the pull request there yourself.`;
  }
  await openUrl(address);
  return null;
}
