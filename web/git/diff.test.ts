import { existsSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";

import { afterEach, beforeEach, describe, expect, it } from "vitest";

import type { FakeBridge } from "../foundation/fakeBridge";
import { diffAgainst, revertFileToBase, revertPlan, worktreeDiff } from "./diff";
import type { DiffEntry, FileChange } from "./types";
import { git, installRealGitBridge, makeRepo, removeRepo, writeFiles } from "./testing/realGitBridge";

let repo: string;
let wt: string;
let bridge: FakeBridge;
const BASE = {
  "app.txt": "base app\n", "old name.txt": "a long enough text for git to see the rename\n",
  "same.txt": "same\n", "other.txt": "other\n", "gone.txt": "gone\n", "ünï.txt": "u\n",
};
beforeEach(() => {
  bridge = installRealGitBridge();
  repo = makeRepo(BASE);
  wt = join(`${repo}-worktrees`, "tarsel-work");
  git(repo, "worktree", "add", "-q", wt, "-b", "tarsel/work");
  // The base moves on after the branch left it: none of this is the branch's change.
  writeFiles(repo, { "app.txt": "main moved on\n", "main only.txt": "m\n" });
  git(repo, "add", "-A");
  git(repo, "commit", "-qm", "main moves");
});
afterEach(() => removeRepo(repo));

const byPath = (a: DiffEntry, b: DiffEntry) => a.path.localeCompare(b.path);
const commit = (message: string) => {
  git(wt, "add", "-A");
  git(wt, "commit", "-qm", message);
};

describe("worktreeDiff", () => {
  it("lists committed and pending changes since the merge base with both texts", async () => {
    git(wt, "mv", "old name.txt", "new\nname.txt");
    writeFiles(wt, { "committed.txt": "c\n" });
    commit("branch work");
    writeFiles(wt, { "app.txt": "pending\n", "ünï.txt": "v\n", "untracked dir/x.txt": "x\n" });
    git(wt, "rm", "-q", "gone.txt");
    git(wt, "rm", "-q", "--cached", "same.txt", "other.txt");
    writeFiles(wt, { "other.txt": "edited after untracking\n" });

    expect((await worktreeDiff(wt, "main")).sort(byPath)).toEqual(([
      { path: "app.txt", status: "modified", base: "base app\n", current: "pending\n", uncommitted: true },
      { path: "committed.txt", status: "added", base: "", current: "c\n", uncommitted: false },
      { path: "gone.txt", status: "deleted", base: "gone\n", current: "", uncommitted: true },
      { path: "new\nname.txt", status: "renamed", oldPath: "old name.txt", base: BASE["old name.txt"],
        current: BASE["old name.txt"], uncommitted: false },
      { path: "other.txt", status: "modified", base: "other\n", current: "edited after untracking\n", uncommitted: true },
      { path: "untracked dir/x.txt", status: "added", base: "", current: "x\n", uncommitted: true },
      { path: "ünï.txt", status: "modified", base: "u\n", current: "v\n", uncommitted: true },
    ] as DiffEntry[]).sort(byPath));
  });

  it.each([
    ["all UTF-8: one batch", false, 0],
    ["with a Latin-1 file: file by file", true, 8],
  ])("reads every base text exactly, %s", async (_name, latin1, singleShows) => {
    const odd: Record<string, string> = {
      "twin a.txt": "same text\n", "twin b.txt": "same text\n", "a*b[c].txt": "glob-like\n",
      ":(top)x": "magic-like\n", "empty.txt": "", "no newline.txt": "end", "ü/ñ.txt": "ünï\n",
    };
    writeFiles(repo, odd);
    const names = Object.keys(odd);
    if (latin1) {
      writeFileSync(join(repo, "latin1.txt"), Buffer.from([0x63, 0x61, 0x66, 0xe9, 0x0a]));
      names.push("latin1.txt");
    }
    git(repo, "add", "-A");
    git(repo, "commit", "-qm", "odd files");
    git(wt, "reset", "-q", "--hard", "main");
    for (const name of names) writeFileSync(join(wt, name), "changed\n");
    bridge.invoke.mockClear();

    const bases = Object.fromEntries((await diffAgainst(wt, "main")).map((e) => [e.path, e.base]));
    expect(bases).toEqual(Object.fromEntries(names.map((name) => [name, git(repo, "show", `main:${name}`)])));
    if (latin1) expect(bases["latin1.txt"]).toBe("caf\uFFFD\n");
    const shows = bridge.invoke.mock.calls.filter(([, args]) => String((args as { args: string[] }).args).startsWith("show,main:"));
    expect(shows).toHaveLength(singleShows);
  });

  it("is empty for a fresh worktree, and against a ref compares with that ref itself", async () => {
    expect(await worktreeDiff(wt, "main")).toEqual([]);
    expect((await diffAgainst(wt, "main")).map((e) => [e.path, e.status])).toEqual([
      ["app.txt", "modified"], ["main only.txt", "deleted"],
    ]);
  });

  it.each([
    ["an unknown base", "nope", /bad revision 'nope'/],
    ["an option-like base", "--output=/tmp/x", "Not a valid branch or revision name: --output=/tmp/x"],
  ])("throws for %s", async (_name, base, message) => {
    await expect(worktreeDiff(wt, base)).rejects.toThrow(message);
  });
});

describe("revertFileToBase", () => {
  it.each<[string, () => void, FileChange, Record<string, string | null>]>([
    ["a committed addition", () => { writeFiles(wt, { "n.txt": "n" }); commit("add"); },
      { path: "n.txt", status: "added" }, { "n.txt": null }],
    ["an untracked addition", () => writeFiles(wt, { "u.txt": "u" }),
      { path: "u.txt", status: "added" }, { "u.txt": null }],
    ["a rename", () => { git(wt, "mv", "old name.txt", "moved.txt"); commit("mv"); },
      { path: "moved.txt", status: "renamed", oldPath: "old name.txt" },
      { "moved.txt": null, "old name.txt": BASE["old name.txt"] }],
    ["a modification", () => { writeFiles(wt, { "app.txt": "mine\n" }); commit("edit"); },
      { path: "app.txt", status: "modified" }, { "app.txt": "base app\n" }],
    ["a deletion", () => rmSync(join(wt, "gone.txt")),
      { path: "gone.txt", status: "deleted" }, { "gone.txt": "gone\n" }],
  ])("puts back %s as the merge base has it", async (_name, change, file, expected) => {
    change();
    await revertFileToBase(wt, "main", file);
    for (const [path, text] of Object.entries(expected)) {
      expect(existsSync(join(wt, path)) ? readFileSync(join(wt, path), "utf8") : null).toBe(text);
    }
  });

  it.each([
    [{ path: "missing.txt", status: "added" } as FileChange, /missing\.txt/],
    [{ path: "missing.txt", status: "modified" } as FileChange, /pathspec 'missing.txt' did not match/],
    [{ path: "../repo/app.txt", status: "added" } as FileChange, "Refusing a path outside the worktree: ../repo/app.txt"],
    [{ path: "/etc/passwd", status: "added" } as FileChange, "Refusing a path outside the worktree: /etc/passwd"],
  ])("throws for %j", async (file, message) => {
    await expect(revertFileToBase(wt, "main", file)).rejects.toThrow(message);
    expect(readFileSync(join(repo, "app.txt"), "utf8")).toBe("main moved on\n");
  });

  it("plans the steps by status", () => {
    expect(revertPlan({ path: "b", status: "renamed", oldPath: "a" }, "MB")).toEqual([
      { git: ["checkout", "MB", "--", "a"] }, { git: ["rm", "-f", "-q", "--", "b"] }, { removeFile: "b" },
    ]);
    expect(revertPlan({ path: "-f", status: "other" }, "MB")).toEqual([{ git: ["checkout", "MB", "--", "-f"] }]);
  });
});
