import { existsSync, lstatSync, mkdirSync, readFileSync, readlinkSync, rmSync, statSync, writeFileSync,
  chmodSync } from "node:fs";
import { join } from "node:path";

import { afterEach, beforeEach, describe, expect, it } from "vitest";

import { git, installRealGitBridge, makeRepo, removeRepo, writeFiles } from "./testing/realGitBridge";
import {
  COPIED_ENV_GLOBS, createWorktree, LINKED_DIRS, planEnvCopies, planLinks, removeWorktree, setAutolinkForTesting,
} from "./worktrees";

let repo: string;
let base: string;
beforeEach(() => {
  installRealGitBridge();
  repo = makeRepo({ "app.txt": "base\n", ".gitignore": "node_modules/\n.venv/\n.env\n" });
  base = `${repo}-worktrees`;
});
afterEach(() => {
  setAutolinkForTesting(null);
  removeRepo(repo);
});

const branches = () => git(repo, "branch", "--list", "--format=%(refname:short)").trim().split("\n").sort();
const isLink = (path: string) => lstatSync(path, { throwIfNoEntry: false })?.isSymbolicLink() ?? false;

describe("createWorktree", () => {
  it("makes a new branch in a folder beside the repository", async () => {
    const made = await createWorktree(repo, "tarsel/fix-login");
    const path = join(base, "tarsel-fix-login");
    expect(made).toEqual({ path, branch: "tarsel/fix-login", head: git(repo, "rev-parse", "--short", "HEAD").trim() });
    expect(git(path, "symbolic-ref", "--short", "HEAD").trim()).toBe("tarsel/fix-login");
    expect(isLink(join(path, "node_modules"))).toBe(false);
  });

  it("starts the branch at the given base", async () => {
    const first = git(repo, "rev-parse", "HEAD").trim();
    writeFiles(repo, { "later.txt": "l" });
    git(repo, "add", "-A");
    git(repo, "commit", "-qm", "later");
    const made = await createWorktree(repo, "tarsel/old", first);
    expect(git(made.path, "rev-parse", "HEAD").trim()).toBe(first);
  });

  it("falls back to an existing branch, and fails with git's words when another worktree has it", async () => {
    git(repo, "branch", "tarsel/existing");
    const made = await createWorktree(repo, "tarsel/existing");
    expect(git(made.path, "symbolic-ref", "--short", "HEAD").trim()).toBe("tarsel/existing");
    git(repo, "branch", "tarsel/taken");
    git(repo, "worktree", "add", "-q", join(base, "elsewhere"), "tarsel/taken");
    await expect(createWorktree(repo, "tarsel/taken")).rejects.toThrow(/'tarsel\/taken' is already (checked out|used by worktree)/);
    expect(existsSync(join(base, "tarsel-taken"))).toBe(false);
  });

  it.each([
    ["its folder exists", () => mkdirSync(join(base, "tarsel-x"), { recursive: true }), "tarsel/x", undefined,
      `Worktree path already exists: ${"BASE"}/tarsel-x`],
    ["the base is unknown", () => undefined, "tarsel/x", "nope", /not a valid object name: 'nope'|invalid reference: nope/],
    ["the base is option-like", () => undefined, "tarsel/x", "--detach", "Not a valid branch or revision name: --detach"],
    ["the branch is option-like", () => undefined, "-x", undefined, "Not a valid branch or revision name: -x"],
    // git makes the branch before it finds it cannot make the folder.
    ["its folder cannot be made", () => writeFileSync(base, ""), "tarsel/x", undefined, /could not create leading directories/],
  ])("fails and leaves nothing behind when %s", async (_name, arrange, branch, startAt, message) => {
    arrange();
    const expected = typeof message === "string" ? message.replace("BASE", base) : message;
    await expect(createWorktree(repo, branch, startAt)).rejects.toThrow(expected);
    expect(branches()).toEqual(["main"]);
    expect(git(repo, "worktree", "list", "--porcelain").match(/^worktree /gm)).toHaveLength(1);
    if (!existsSync(join(base, "tarsel-x")) && statSync(base, { throwIfNoEntry: false })?.isDirectory()) {
      throw new Error("an empty base folder was left behind");
    }
  });

  it("with auto-linking, shares dependency folders and copies environment files with their mode", async () => {
    setAutolinkForTesting(true);
    writeFiles(repo, { "node_modules/pkg/index.js": "module", ".venv/bin/python": "py", ".env": "SECRET=1\n" });
    chmodSync(join(repo, ".env"), 0o600);
    // Tracked in the branch already: the worktree's own copy stays.
    writeFiles(repo, { ".env.local": "tracked\n" });
    git(repo, "add", ".env.local");
    git(repo, "commit", "-qm", "local env");
    writeFiles(repo, { ".env.local": "user's local edit\n" });

    const { path } = await createWorktree(repo, "tarsel/linked");
    expect(readlinkSync(join(path, "node_modules"))).toBe(join(repo, "node_modules"));
    expect(readlinkSync(join(path, ".venv"))).toBe(join(repo, ".venv"));
    expect(existsSync(join(path, "target"))).toBe(false);
    expect(readFileSync(join(path, ".env"), "utf8")).toBe("SECRET=1\n");
    expect(statSync(join(path, ".env")).mode & 0o777).toBe(0o600);
    expect(readFileSync(join(path, ".env.local"), "utf8")).toBe("tracked\n");
    // The links are ignored like the folders they stand for, so committing all never takes them.
    expect(git(path, "status", "--porcelain")).toBe("");
    expect(git(repo, "status", "--porcelain")).toBe(" M .env.local\n");
    expect(readFileSync(join(repo, ".git/info/exclude"), "utf8")).toMatch(/\n\/node_modules\n\/\.venv\n$/);
  });

  it("a linked folder the repository does not ignore is left visible", async () => {
    setAutolinkForTesting(true);
    writeFiles(repo, { "vendor/lib.go": "package lib" });
    const { path } = await createWorktree(repo, "tarsel/vendor");
    expect(isLink(join(path, "vendor"))).toBe(true);
    expect(git(path, "status", "--porcelain")).toBe("?? vendor\n");
    expect(git(repo, "status", "--porcelain")).toBe("?? vendor/\n");
  });
});

describe("removeWorktree", () => {
  async function linkedWorktree(branch: string): Promise<string> {
    setAutolinkForTesting(true);
    writeFiles(repo, { "node_modules/pkg/index.js": "module" });
    return (await createWorktree(repo, branch)).path;
  }

  it("removes a clean worktree but never what its linked folders hold", async () => {
    const path = await linkedWorktree("tarsel/clean");
    expect(await removeWorktree(repo, path)).toEqual({ removed: true, dirtyBlocked: false });
    expect(existsSync(path)).toBe(false);
    expect(readFileSync(join(repo, "node_modules/pkg/index.js"), "utf8")).toBe("module");
    expect(git(repo, "worktree", "list", "--porcelain")).not.toContain(path);
  });

  it("keeps a dirty worktree, links and all, unless forced", async () => {
    const path = await linkedWorktree("tarsel/dirty");
    writeFiles(path, { "work.txt": "unsaved" });
    expect(await removeWorktree(repo, path)).toEqual({ removed: false, dirtyBlocked: true });
    expect(readFileSync(join(path, "work.txt"), "utf8")).toBe("unsaved");
    expect(isLink(join(path, "node_modules"))).toBe(true);

    expect(await removeWorktree(repo, path, { force: true })).toEqual({ removed: true, dirtyBlocked: false });
    expect(existsSync(path)).toBe(false);
    expect(readFileSync(join(repo, "node_modules/pkg/index.js"), "utf8")).toBe("module");
  });

  it("a real dependency folder in the worktree is removed with it, the repository's stays", async () => {
    const path = (await createWorktree(repo, "tarsel/real")).path;
    writeFiles(repo, { "node_modules/pkg/index.js": "module" });
    writeFiles(path, { "node_modules/own/index.js": "own" });
    expect(await removeWorktree(repo, path)).toEqual({ removed: true, dirtyBlocked: false });
    expect(readFileSync(join(repo, "node_modules/pkg/index.js"), "utf8")).toBe("module");
  });

  it.each([
    ["the repository itself", () => repo],
    ["a sibling folder", () => `${repo}-other/x`],
    ["a way out of the base", () => join(base, "..", "repo")],
  ])("refuses %s", async (_name, path) => {
    await expect(removeWorktree(repo, path()))
      .rejects.toThrow(`Refusing to remove path outside the worktree base: ${path()}`);
    expect(existsSync(join(repo, "app.txt"))).toBe(true);
  });

  it("a worktree whose folder is gone is removed from git's list", async () => {
    const path = (await createWorktree(repo, "tarsel/gone")).path;
    rmSync(path, { recursive: true });
    expect(await removeWorktree(repo, path)).toEqual({ removed: true, dirtyBlocked: false });
    expect(git(repo, "worktree", "list", "--porcelain")).not.toContain(path);
    // Unknown to git and absent: only pruned.
    expect(await removeWorktree(repo, join(base, "never"))).toEqual({ removed: true, dirtyBlocked: false });
  });

  it("a folder in the base that is no worktree throws git's words and stays", async () => {
    writeFiles(base, { "stray/file.txt": "keep" });
    await expect(removeWorktree(repo, join(base, "stray"))).rejects.toThrow(/is not a working tree/);
    expect(readFileSync(join(base, "stray/file.txt"), "utf8")).toBe("keep");
  });
});

describe("link and copy plans", () => {
  const has = (...names: string[]) => (name: string) => names.includes(name);
  it.each([
    [has("node_modules", "target"), has("target"), [["/w/node_modules", "/r/node_modules"]]],
    [has(...LINKED_DIRS), has(), LINKED_DIRS.map((n) => [`/w/${n}`, `/r/${n}`])],
    [has(), has(), []],
  ])("links what the repository has and the worktree lacks", (inRepo, inWt, expected) => {
    expect(planLinks("/r", "/w", inRepo, inWt).map((l) => [l.link, l.target])).toEqual(expected);
  });

  it("copies what the repository has and the worktree lacks", () => {
    expect(planEnvCopies("/r", "/w", has(...COPIED_ENV_GLOBS), has(".env.local")))
      .toEqual([{ from: "/r/.env", to: "/w/.env" }, { from: "/r/.env.development.local", to: "/w/.env.development.local" }]);
  });
});
