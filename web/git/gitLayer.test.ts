import { existsSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";

import { afterEach, beforeEach, describe, expect, it } from "vitest";

import type { FakeBridge } from "../foundation/fakeBridge";
import {
  commitAllInWorktree, currentBranch, deleteBranch, isGitRepo, listWorktrees, listWorktreeStatus, mergeBranch,
  parseWorktreeList, pushBranch, readRepoState, remoteUrl,
} from "./gitLayer";
import { git, installRealGitBridge, makeRepo, removeRepo, writeFiles } from "./testing/realGitBridge";

let repo: string;
let bridge: FakeBridge;
beforeEach(() => {
  bridge = installRealGitBridge();
  repo = makeRepo({ "app.txt": "base\n" });
});
afterEach(() => removeRepo(repo));

const head = (cwd: string) => git(cwd, "rev-parse", "HEAD").trim();
/** A worktree at `<repo>-worktrees/<folder>` on a new branch. */
function addWorktree(branch: string, folder = branch.replace(/\//g, "-")): string {
  const path = join(`${repo}-worktrees`, folder);
  git(repo, "worktree", "add", "-q", path, "-b", branch);
  return path;
}
/** Commits `files` on `branch` in a worktree of its own. */
function commitOnBranch(branch: string, files: Record<string, string>): string {
  const wt = addWorktree(branch);
  writeFiles(wt, files);
  git(wt, "add", "-A");
  git(wt, "commit", "-q", "-m", `work on ${branch}`);
  return wt;
}

describe("reading operations turn failure into absence", () => {
  it.each([
    ["the repository", () => repo, true, "main"],
    ["its git folder", () => join(repo, ".git"), false, "main"],
    ["a plain folder", () => dirname(repo), false, null],
    ["a missing folder", () => join(repo, "missing"), false, null],
  ])("%s", async (_name, cwd, isRepo, branch) => {
    expect(await isGitRepo(cwd())).toBe(isRepo);
    expect(await currentBranch(cwd())).toBe(branch);
    expect(await remoteUrl(cwd())).toBeNull();
    expect((await listWorktrees(cwd())).map((wt) => wt.path)).toEqual(branch ? [repo] : []);
  });

  it("a detached HEAD has no branch; origin's address is read", async () => {
    git(repo, "checkout", "-q", "--detach");
    git(repo, "remote", "add", "origin", "git@github.com:acme/app.git");
    expect(await currentBranch(repo)).toBeNull();
    expect(await remoteUrl(repo)).toBe("git@github.com:acme/app.git");
  });
});

describe("worktree lists", () => {
  it("reads records, with null branch and head where git gives none", () => {
    expect(parseWorktreeList([
      "worktree /r", "HEAD 0123456789abcdef", "branch refs/heads/main", "",
      "worktree /r-worktrees/a b", "HEAD fedcba9876", "detached", "",
      "worktree /bare", "bare", "",
    ].join("\n"))).toEqual([
      { path: "/r", branch: "main", head: "0123456" },
      { path: "/r-worktrees/a b", branch: null, head: "fedcba9" },
      { path: "/bare", branch: null, head: null },
    ]);
  });

  it("marks the main checkout and which worktrees are dirty or unreadable", async () => {
    const clean = addWorktree("tarsel/clean");
    const dirty = addWorktree("tarsel/dirty");
    writeFiles(dirty, { "new.txt": "x" });
    const harness = join(repo, ".worktrees", "h");
    git(repo, "worktree", "add", "-q", "--detach", harness);
    const gone = addWorktree("tarsel/gone");
    rmSync(gone, { recursive: true });
    const short = head(repo).slice(0, 7);
    const byPath = (a: { path: string }, b: { path: string }) => a.path.localeCompare(b.path);
    expect((await listWorktreeStatus(repo)).sort(byPath)).toEqual([
      // The harness base inside the checkout is an untracked folder there.
      { path: repo, branch: "main", head: short, isMain: true, dirty: true },
      { path: harness, branch: null, head: short, isMain: false, dirty: false },
      { path: clean, branch: "tarsel/clean", head: short, isMain: false, dirty: false },
      { path: dirty, branch: "tarsel/dirty", head: short, isMain: false, dirty: true },
      { path: gone, branch: "tarsel/gone", head: short, isMain: false, dirty: null },
    ].sort(byPath));
  });
});


describe("commitAllInWorktree", () => {
  it("commits tracked and untracked work, and reports a clean worktree as nothing to do", async () => {
    const wt = addWorktree("tarsel/work");
    expect(await commitAllInWorktree(wt, "nothing")).toBe(false);
    writeFiles(wt, { "app.txt": "changed\n", "new dir/new.txt": "n" });
    expect(await commitAllInWorktree(wt, "-m looks like an option")).toBe(true);
    expect(git(wt, "status", "--porcelain")).toBe("");
    expect(git(wt, "log", "-1", "--format=%s").trim()).toBe("-m looks like an option");
  });

  it("throws git's words where there is no worktree", async () => {
    await expect(commitAllInWorktree(join(repo, ".git"), "x")).rejects.toThrow(/must be run in a work tree/);
  });
});

describe("mergeBranch", () => {
  it("merges into the base and stays there", async () => {
    commitOnBranch("tarsel/feature", { "feature.txt": "f\n" });
    git(repo, "checkout", "-q", "-b", "elsewhere");
    const output = await mergeBranch(repo, "tarsel/feature", "main");
    expect(output).toMatch(/feature\.txt/);
    expect(git(repo, "symbolic-ref", "--short", "HEAD").trim()).toBe("main");
    expect(readFileSync(join(repo, "feature.txt"), "utf8")).toBe("f\n");
  });

  it("aborts a conflict and returns to the user's branch, leaving the worktree alone", async () => {
    const wt = commitOnBranch("tarsel/clash", { "app.txt": "theirs\n" });
    writeFiles(wt, { "pending.txt": "agent's uncommitted work" });
    writeFiles(repo, { "app.txt": "ours\n" });
    git(repo, "commit", "-qam", "ours");
    git(repo, "checkout", "-q", "-b", "mine");
    const before = head(repo);
    await expect(mergeBranch(repo, "tarsel/clash", "main")).rejects.toThrow("merge tarsel/clash failed (conflicts?)");
    expect(git(repo, "symbolic-ref", "--short", "HEAD").trim()).toBe("mine");
    expect(head(repo)).toBe(before);
    expect(existsSync(join(repo, ".git", "MERGE_HEAD"))).toBe(false);
    expect(git(repo, "status", "--porcelain")).toBe("");
    expect(readFileSync(join(wt, "pending.txt"), "utf8")).toBe("agent's uncommitted work");
    expect(git(wt, "status", "--porcelain")).toBe("?? pending.txt\n");
  });

  it("refuses while the checkout has uncommitted changes, touching nothing", async () => {
    commitOnBranch("tarsel/feature", { "feature.txt": "f\n" });
    git(repo, "checkout", "-q", "-b", "mine");
    writeFiles(repo, { "app.txt": "user's edit\n" });
    await expect(mergeBranch(repo, "tarsel/feature", "main"))
      .rejects.toThrow("The repository has uncommitted changes; commit or stash them before merging.");
    expect(git(repo, "symbolic-ref", "--short", "HEAD").trim()).toBe("mine");
    expect(readFileSync(join(repo, "app.txt"), "utf8")).toBe("user's edit\n");
  });

  it.each([
    ["a missing base", "tarsel/feature", "nope", /pathspec 'nope' did not match/],
    ["a missing branch", "nope", "main", /nope - not something we can merge/],
    ["an option-like branch", "--no-ff", "main", "Not a valid branch or revision name: --no-ff"],
  ])("%s fails and leaves the user on their branch", async (_name, branch, base, message) => {
    commitOnBranch("tarsel/feature", { "feature.txt": "f\n" });
    git(repo, "checkout", "-q", "-b", "mine");
    await expect(mergeBranch(repo, branch, base)).rejects.toThrow(message);
    expect(git(repo, "symbolic-ref", "--short", "HEAD").trim()).toBe("mine");
  });
});

describe("pushBranch and deleteBranch", () => {
  it("pushes a worktree's branch to origin with upstream tracking", async () => {
    const bare = join(dirname(repo), "remote.git");
    git(dirname(repo), "init", "-q", "--bare", bare);
    git(repo, "remote", "add", "origin", bare);
    const wt = commitOnBranch("tarsel/push", { "p.txt": "p" });
    await pushBranch(wt, "tarsel/push");
    expect(git(bare, "rev-parse", "tarsel/push").trim()).toBe(head(wt));
    expect(git(wt, "rev-parse", "--abbrev-ref", "@{upstream}").trim()).toBe("origin/tarsel/push");
  });

  it("throws git's words without an origin", async () => {
    await expect(pushBranch(repo, "main")).rejects.toThrow(/'origin' does not appear to be a git repository/);
  });

  it("deletes an unmerged branch and ignores a missing one", async () => {
    const wt = commitOnBranch("tarsel/old", { "o.txt": "o" });
    git(repo, "worktree", "remove", "--force", wt);
    await deleteBranch(repo, "tarsel/old");
    await deleteBranch(repo, "tarsel/never");
    expect(git(repo, "branch", "--list", "tarsel/*")).toBe("");
  });
});

describe("readRepoState", () => {
  it.each([
    ["no folder", undefined],
    ["a plain folder", "plain"],
    ["a missing folder", "missing"],
  ])("%s is no repository", async (_name, cwd) => {
    expect(await readRepoState(cwd && join(dirname(repo), cwd))).toEqual({ isRepo: false });
  });

  it("reports root, branch, changes, commits and the index lock of a worktree", async () => {
    const wt = addWorktree("tarsel/state");
    writeFiles(wt, { "app.txt": "edited\n", "staged.txt": "s\n" });
    git(wt, "add", "staged.txt");
    writeFileSync(join(repo, ".git", "worktrees", "tarsel-state", "index.lock"), "");
    bridge.invoke.mockClear();
    const state = await readRepoState(wt);
    // Reading never takes the index lock an agent may need.
    const envs = bridge.invoke.mock.calls.filter(([cmd]) => cmd === "run_git").map(([, args]) => (args as { env: unknown }).env);
    expect(envs).toEqual([null, ...Array(7).fill({ GIT_OPTIONAL_LOCKS: "0" })]);
    expect(state).toMatchObject({
      isRepo: true, root: wt, branch: "tarsel/state", headSha: head(wt).slice(0, 7), indexLocked: true,
      status: " M app.txt\nA  staged.txt\n",
    });
    expect(state.diffStat).toMatch(/app\.txt \| 2/);
    expect(state.stagedDiffStat).toMatch(/staged\.txt \| 1/);
    expect(state.recentCommits).toMatch(/^[0-9a-f]{7} initial\n$/);
    expect((await readRepoState(repo)).indexLocked).toBe(false);
  });
});
