import { renameSync } from "node:fs";
import { join } from "node:path";

import { afterEach, beforeEach, describe, expect, it } from "vitest";

import { parseNameStatus, refuseOptionLike, runGit, uncommittedPaths, untrackedFiles, withUntracked } from "./gitRun";
import { git, installRealGitBridge, makeRepo, removeRepo, writeFiles } from "./testing/realGitBridge";

describe("parseNameStatus", () => {
  it.each([
    ["", []],
    ["M\0a.txt\0A\0new file\0D\0gone\0T\0typed\0", [
      { path: "a.txt", status: "modified" }, { path: "new file", status: "added" },
      { path: "gone", status: "deleted" }, { path: "typed", status: "other" },
    ]],
    ["R087\0old name\0new\nname\0C100\0src\0copy\0", [
      { path: "new\nname", status: "renamed", oldPath: "old name" },
      { path: "copy", status: "modified", oldPath: "src" },
    ]],
    ["M\0\0\0é.txt\0", [{ path: "é.txt", status: "modified" }]],
    ["A\0a\0M\0", [{ path: "a", status: "added" }]],
    ["R100\0only-old\0", []],
  ])("%j", (text, changes) => {
    expect(parseNameStatus(text)).toEqual(changes);
  });
});

it.each(["-x", "--upload-pack=touch /tmp/p"])("a name starting with a dash is refused: %s", (name) => {
  expect(() => refuseOptionLike("main", name)).toThrow(`Not a valid branch or revision name: ${name}`);
});

describe("against real git", () => {
  let repo: string;
  beforeEach(() => {
    installRealGitBridge();
    repo = makeRepo({ "plain.txt": "1\n", "to rename.txt": "r\n", "kept.txt": "k\n" });
  });
  afterEach(() => removeRepo(repo));

  const oddNames = ["with space.txt", "new\nline.txt", "ünï/cödé.txt", "tab\there.txt"];

  it("lists untracked files with odd names, skipping ignored ones", async () => {
    writeFiles(repo, { ".gitignore": "*.log\n", "x.log": "", ...Object.fromEntries(oddNames.map((n) => [n, "u"])) });
    const untracked = await untrackedFiles(repo);
    expect(untracked.map((c) => c.path).sort()).toEqual([".gitignore", ...oddNames].sort());
    expect(untracked.every((c) => c.status === "added")).toBe(true);
  });

  it("names every uncommitted path once, renames by their new name only", async () => {
    writeFiles(repo, { "plain.txt": "2\n", [oddNames[0]!]: "u", [oddNames[1]!]: "u", [oddNames[2]!]: "u" });
    git(repo, "mv", "to rename.txt", "renamed ä.txt");
    git(repo, "add", oddNames[2]!);
    expect([...(await uncommittedPaths(repo))].sort())
      .toEqual(["plain.txt", "renamed ä.txt", ...oddNames.slice(0, 3)].sort());
  });

  it("skips the source of a rename git sees only in the worktree", async () => {
    renameSync(join(repo, "to rename.txt"), join(repo, "moved.txt"));
    git(repo, "add", "-N", "moved.txt");
    const paths = await uncommittedPaths(repo);
    expect([...paths].sort()).toEqual(["moved.txt"]);
  });

  it("appends only the untracked files not already listed", async () => {
    writeFiles(repo, { "a.txt": "", "b.txt": "" });
    const changes = await withUntracked(repo, [{ path: "a.txt", status: "modified" }]);
    expect(changes).toEqual([{ path: "a.txt", status: "modified" }, { path: "b.txt", status: "added" }]);
  });

  it.each([
    ["untracked", () => untrackedFiles(join(repo, ".git")), /fatal/],
    ["uncommitted", () => uncommittedPaths(join(repo, ".git")), /fatal/],
  ])("outside a worktree, the %s list throws git's words", async (_name, read, message) => {
    await expect(read()).rejects.toThrow(message);
  });

  it("reports a failing run as a result, with git's English words", async () => {
    const result = await runGit(join(repo, ".git"), ["status", "--porcelain"]);
    expect(result).toMatchObject({ success: false, code: 128 });
    expect(result.stderr).toMatch(/must be run in a work tree/);
  });
});
