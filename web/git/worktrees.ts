// Worktrees for tasks: created beside the repository on a branch of their own, optionally
// sharing the repository's dependency folders and environment files, and removed without
// ever touching what those shared folders hold.
import { copyFile, readDir, remove } from "../foundation/fs";
import { linkDir, unlinkDir } from "../foundation/hostCommands";
import { WORKTREE_AUTOLINK_SWITCH } from "../foundation/settings";
import { baseName, joinPath, makeDir, pathExists, readTextFile, writeTextFile } from "../workspace/files/fileSystem";
import { deleteBranch } from "./gitLayer";
import { gitError, gitOutput, refuseOptionLike, runGit } from "./gitRun";
import { defaultWorktreeBase, isInsideBase, samePath, sanitizeForPath } from "./paths";
import type { CreatedWorktree, RemoveOutcome } from "./types";

export { defaultWorktreeBase, harnessWorktreeBase, isInsideBase, isPathInside, samePath } from "./paths";

export const WORKTREE_BRANCH_TEMPLATE = "tarsel/{{task_slug}}";
/** Dependency folders a new worktree shares with the repository instead of installing again. */
export const LINKED_DIRS: readonly string[] = ["node_modules", ".venv", "target", "vendor"];
/** Environment files a new worktree gets a copy of. */
export const COPIED_ENV_GLOBS: readonly string[] = [".env", ".env.local", ".env.development.local"];

let autolinkOverride: boolean | null = null;

export function autolinkEnabled(): boolean {
  return autolinkOverride ?? WORKTREE_AUTOLINK_SWITCH;
}

/** For tests and benchmarks: turns auto-linking on or off; null returns to the build's switch. */
export function setAutolinkForTesting(on: boolean | null): void {
  autolinkOverride = on;
}

export interface DirLink {
  link: string;
  target: string;
}

export interface FileCopy {
  from: string;
  to: string;
}

type Exists = (name: string) => boolean;

/** Links for the dependency folders the repository has and the worktree lacks. */
export function planLinks(repo: string, wt: string, existsInRepo: Exists, existsInWt: Exists): DirLink[] {
  return LINKED_DIRS.filter((name) => existsInRepo(name) && !existsInWt(name))
    .map((name) => ({ link: joinPath(wt, name), target: joinPath(repo, name) }));
}

/** Copies of the environment files the repository has and the worktree lacks. */
export function planEnvCopies(repo: string, wt: string, existsInRepo: Exists, existsInWt: Exists): FileCopy[] {
  return COPIED_ENV_GLOBS.filter((name) => existsInRepo(name) && !existsInWt(name))
    .map((name) => ({ from: joinPath(repo, name), to: joinPath(wt, name) }));
}

/** Which of `names` exist in `folder`, as a lookup. */
async function existing(folder: string, names: readonly string[]): Promise<Exists> {
  const found = await Promise.all(names.map((name) => pathExists(joinPath(folder, name))));
  const present = new Set(names.filter((_, i) => found[i]));
  return (name) => present.has(name);
}

export async function relinkWorktreeDirs(repo: string, wt: string): Promise<void> {
  const [inRepo, inWt] = await Promise.all([existing(repo, LINKED_DIRS), existing(wt, LINKED_DIRS)]);
  const linked: string[] = [];
  for (const { link, target } of planLinks(repo, wt, inRepo, inWt)) {
    if (await linkDir(link, target).then(() => true, () => false)) linked.push(baseName(link));
  }
  if (linked.length > 0) await ignoreLinks(repo, linked).catch(() => undefined);
}

/**
 * To git a link is a file, not a folder, so a "node_modules/" rule does not cover it and
 * `git add -A` in the worktree would commit the link. Each linked name the repository
 * ignores as a folder is also ignored as a root entry of any kind, in the exclude file all
 * its worktrees share; for the repository's own checkout nothing changes.
 */
async function ignoreLinks(repo: string, names: string[]): Promise<void> {
  const info = joinPath(await commonGitDir(repo), "info");
  const exclude = joinPath(info, "exclude");
  const text = await readTextFile(exclude).catch(() => "");
  const present = new Set(text.split(/\r?\n/));
  const unlisted = names.filter((name) => !present.has(`/${name}`));
  if (unlisted.length === 0) return;
  const checked = await runGit(repo, ["check-ignore", "--", ...unlisted]);
  const ignored = checked.stdout.split("\n").map((line) => line.trim()).filter((line) => unlisted.includes(line));
  if (ignored.length === 0) return;
  await makeDir(info);
  const lines = ignored.map((name) => `/${name}\n`).join("");
  await writeTextFile(exclude, `${text}${text === "" || text.endsWith("\n") ? "" : "\n"}${lines}`);
}

/** The git folder all worktrees of `repo` share. */
async function commonGitDir(repo: string): Promise<string> {
  // The usual case without starting git: a checkout whose .git is the folder itself.
  if (await pathExists(joinPath(repo, ".git/HEAD"))) return joinPath(repo, ".git");
  const dir = await gitOutput(repo, ["rev-parse", "--git-common-dir"], "git rev-parse failed");
  return /^([\\/]|[A-Za-z]:)/.test(dir.trim()) ? dir.trim() : joinPath(repo, dir.trim());
}


/** With auto-linking on: shares the dependency folders and copies the environment files. */
export async function bootstrapWorktree(repo: string, wt: string): Promise<void> {
  if (!autolinkEnabled()) return;
  try {
    await relinkWorktreeDirs(repo, wt);
    const [inRepo, inWt] = await Promise.all([existing(repo, COPIED_ENV_GLOBS), existing(wt, COPIED_ENV_GLOBS)]);
    for (const { from, to } of planEnvCopies(repo, wt, inRepo, inWt)) {
      await copyFile(from, to).catch(() => undefined);
    }
  } catch {
    // A worktree without its shortcuts still works.
  }
}

/**
 * Removes the dependency-folder links in `wt` (only links: a real folder is refused by the
 * host) and returns the names that were links.
 */
export async function unlinkWorktreeLinks(wt: string): Promise<string[]> {
  const entries = await readDir(wt).catch(() => []);
  const links = entries.filter((e) => e.isSymlink && LINKED_DIRS.includes(e.name)).map((e) => e.name);
  for (const name of LINKED_DIRS) await unlinkDir(joinPath(wt, name)).catch(() => undefined);
  return links;
}

async function branchExists(repo: string, branch: string): Promise<boolean> {
  const result = await runGit(repo, ["rev-parse", "--verify", "--quiet", `refs/heads/${branch}`]).catch(() => null);
  return result?.success ?? false;
}

/** Makes a worktree for `branch` (new at `base` or HEAD, or the existing branch) beside `repo`. */
export async function createWorktree(repo: string, branch: string, base?: string): Promise<CreatedWorktree> {
  refuseOptionLike(branch, ...(base !== undefined ? [base] : []));
  const folder = defaultWorktreeBase(repo);
  const path = joinPath(folder, sanitizeForPath(branch));
  if (await pathExists(path)) throw new Error(`Worktree path already exists: ${path}`);
  const baseFolderWasThere = await pathExists(folder);
  let madeBranch = false;
  let added = false;
  try {
    await runGit(repo, ["worktree", "prune"]);
    let result = await runGit(repo, ["worktree", "add", path, "-b", branch, ...(base !== undefined ? [base] : [])]);
    madeBranch = result.success;
    if (!result.success && /already exists/i.test(result.stderr)) {
      result = await runGit(repo, ["worktree", "add", path, branch]);
    } else if (!result.success) {
      // git may have made the branch before the checkout failed.
      madeBranch = await branchExists(repo, branch);
    }
    if (!result.success) throw gitError(result, `git worktree add failed (${result.code})`);
    added = true;
    await bootstrapWorktree(repo, path);
    return { path, branch, head: announcedHead(result.stdout) ?? (await shortHead(path)) };
  } catch (error) {
    await undoCreate(repo, path, added, madeBranch ? branch : null, baseFolderWasThere ? null : folder);
    throw error;
  }
}

/** The short id git announces after checking out a new worktree ("HEAD is now at 1a2b3c4 …"). */
function announcedHead(stdout: string): string | null {
  return /^HEAD is now at ([0-9a-f]{4,}) /m.exec(stdout)?.[1] ?? null;
}

async function shortHead(path: string): Promise<string | null> {
  const head = await runGit(path, ["rev-parse", "--short", "HEAD"]);
  return head.success ? head.stdout.trim() || null : null;
}

/** Takes back what a failed creation made: the worktree, the branch, an empty base folder. */
async function undoCreate(repo: string, path: string, added: boolean, branch: string | null,
  newFolder: string | null): Promise<void> {
  const quietly = (work: Promise<unknown>) => work.catch(() => undefined);
  if (added) {
    await quietly(unlinkWorktreeLinks(path));
    await quietly(runGit(repo, ["worktree", "remove", "--force", path]));
    await quietly(runGit(repo, ["worktree", "prune"]));
  }
  if (branch !== null) await quietly(deleteBranch(repo, branch));
  // Not recursive: only a folder left empty goes.
  if (newFolder !== null) await quietly(remove(newFolder));
}

const DIRTY_PHRASES = ["contains modified", "untracked", "use --force", "is dirty"];

/** Removes a managed worktree; one with uncommitted or untracked files stays unless forced. */
export async function removeWorktree(repo: string, path: string,
  options: { force?: boolean } = {}): Promise<RemoveOutcome> {
  if (!isInsideBase(repo, path)) throw new Error(`Refusing to remove path outside the worktree base: ${path}`);
  if (!(await pathExists(path))) {
    const listed = await runGit(repo, ["worktree", "list", "--porcelain"]);
    const known = listed.success && listed.stdout.split("\n")
      .some((line) => line.startsWith("worktree ") && samePath(line.slice(9).trim(), path));
    if (!known) {
      await runGit(repo, ["worktree", "prune"]);
      return { removed: true, dirtyBlocked: false };
    }
  }
  const unlinked = await unlinkWorktreeLinks(path);
  const result = await runGit(repo, ["worktree", "remove", ...(options.force ? ["--force"] : []), path]);
  await runGit(repo, ["worktree", "prune"]);
  if (!result.success && (await pathExists(path))) {
    const stderr = result.stderr.toLowerCase();
    if (!options.force && DIRTY_PHRASES.some((phrase) => stderr.includes(phrase))) {
      // The links come back only where there were some.
      if (unlinked.length > 0) await relinkWorktreeDirs(repo, path).catch(() => undefined);
      return { removed: false, dirtyBlocked: true };
    }
    throw gitError(result, "git worktree remove failed; left for manual cleanup");
  }
  return { removed: true, dirtyBlocked: false };
}
