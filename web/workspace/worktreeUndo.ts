// Launching an agent in a new worktree takes back all it made when no pane takes the agent:
// the worktree, a branch that was not there before, and a worktree folder it had to create.
import { remove } from "../foundation/fs";
import { deleteBranch } from "../git/gitLayer";
import { runGit } from "../git/gitRun";
import type { CreatedWorktree } from "../git/types";
import { defaultWorktreeBase, removeWorktree } from "../git/worktrees";
import { pathExists } from "./files/fileSystem";

export interface BeforeWorktree {
  branchExisted: boolean;
  baseExisted: boolean;
}

/** When unsure, a thing counts as there already, so the undo never takes what was the user's. */
const orTrue = (work: Promise<boolean>): Promise<boolean> => work.catch(() => true);

export async function beforeWorktree(repo: string, branch: string): Promise<BeforeWorktree> {
  const lookup = runGit(repo, ["rev-parse", "--verify", "--quiet", `refs/heads/${branch}`]);
  return {
    branchExisted: await orTrue(lookup.then((result) => result.success || result.code !== 1)),
    baseExisted: await orTrue(pathExists(defaultWorktreeBase(repo))),
  };
}

export async function undoWorktree(repo: string, made: CreatedWorktree, before: BeforeWorktree): Promise<void> {
  const quietly = (work: Promise<unknown>) => work.catch(() => undefined);
  await quietly(removeWorktree(repo, made.path, { force: true }));
  if (!before.branchExisted) await quietly(deleteBranch(repo, made.branch));
  // Not recursive: only a folder left empty goes.
  if (!before.baseExisted) await quietly(remove(defaultWorktreeBase(repo)));
}
