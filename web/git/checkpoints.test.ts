import { existsSync, mkdirSync, readdirSync, readFileSync, rmSync, statSync, utimesSync, writeFileSync } from "node:fs";
import { join, resolve } from "node:path";
import { afterEach, beforeEach, describe, expect, it } from "vitest";

import type { FakeBridge } from "../foundation/fakeBridge";
import {
  checkoutBatches, checkpointRefName, checkpointRefPrefix, cleanupCheckpointRefs, diffSinceCheckpoint,
  RestoreError, restorePlan, restoreToCheckpoint, SAFETY_REFUSAL, snapshotCheckpoint,
} from "./checkpoints";
import { git, installRealGitBridge, makeRepo, removeRepo, writeFiles } from "./testing/realGitBridge";
import type { FileChange } from "./types";

const PANE = "pane-lx3k9a-1";

let bridge: FakeBridge;
let repo: string;

beforeEach(() => {
  bridge = installRealGitBridge();
  repo = makeRepo({ "src/app.ts": "app v1\n", "README.md": "hello\n", ".gitignore": "*.log\n" });
});

afterEach(() => removeRepo(repo));

const files = (cwd: string, oid: string) => git(cwd, "ls-tree", "-r", "--name-only", oid).trim().split("\n");
const refsOf = (paneId: string) =>
  git(repo, "for-each-ref", "--format=%(refname)", checkpointRefPrefix(paneId)).trim().split("\n").filter(Boolean);

/** What the user's git state is made of: HEAD, the branch, the index bytes and what is staged. */
function userState(cwd: string) {
  const indexPath = resolve(cwd, git(cwd, "rev-parse", "--git-path", "index").trim());
  return {
    head: git(cwd, "rev-parse", "HEAD"),
    branch: git(cwd, "symbolic-ref", "HEAD"),
    index: readFileSync(indexPath).toString("base64"),
    staged: git(cwd, "diff", "--cached", "--name-status"),
  };
}

/** Files left in the git directory by a snapshot or restore. */
const tempIndexes = (cwd: string) =>
  readdirSync(resolve(cwd, git(cwd, "rev-parse", "--git-dir").trim())).filter((name) => name.startsWith("tarsel-"));

describe("refs", () => {
  it.each([
    ["pane-lx3k9a-1", "pane-lx3k9a-1"],
    ["pane_A-9", "pane_A-9"],
    ["pane/../x", "pane-x"],
    ["  a b\tc ", "a-b-c"],
    ["--x--y--", "x-y"],
    ["ünï", "n"],
    ["*?[]~^:", "pane"],
    ["", "pane"],
  ])("pane %j has the prefix …/%s", (paneId, component) => {
    expect(checkpointRefPrefix(paneId)).toBe(`refs/tarsel/checkpoints/${component}`);
    expect(checkpointRefName(paneId, -12)).toBe(`refs/tarsel/checkpoints/${component}/-12`);
  });
});

describe("snapshotCheckpoint", () => {
  it("commits tracked and untracked files, not ignored ones, without moving HEAD, branch or index", async () => {
    writeFiles(repo, { "src/app.ts": "app v2\n", "staged.ts": "staged\n" });
    git(repo, "add", "staged.ts");
    writeFiles(repo, { "notes/new.md": "untracked\n", "debug.log": "ignored\n" });
    rmSync(join(repo, "README.md"));
    const before = userState(repo);

    const oid = await snapshotCheckpoint(repo, PANE, 3, "npm test (exit 1)");

    expect(oid).toMatch(/^[0-9a-f]{40}$/);
    expect(files(repo, oid!)).toEqual([".gitignore", "notes/new.md", "src/app.ts", "staged.ts"]);
    expect(git(repo, "show", `${oid}:src/app.ts`)).toBe("app v2\n");
    expect(git(repo, "rev-list", "--parents", "-n1", oid!).trim()).toBe(`${oid} ${before.head.trim()}`);
    expect(git(repo, "log", "-1", "--format=%an <%ae>|%cn <%ce>|%s", oid!).trim()).toBe(
      "Tarsel Checkpoint <checkpoint+3@tarsel.invalid>|Tarsel Checkpoint <checkpoint+3@tarsel.invalid>|npm test (exit 1)");
    expect(git(repo, "rev-parse", checkpointRefName(PANE, 3)).trim()).toBe(oid);
    expect(userState(repo)).toEqual(before);
    expect(tempIndexes(repo)).toEqual([]);
  });

  it("commits without a parent on a branch without commits, which has no index yet", async () => {
    const fresh = join(repo, "..", "fresh");
    mkdirSync(fresh);
    git(fresh, "init", "-q", "-b", "start");
    writeFiles(fresh, { "a.txt": "a\n", "b/c.txt": "c\n" });
    expect(existsSync(join(fresh, ".git", "index"))).toBe(false);

    const oid = await snapshotCheckpoint(fresh, PANE, 1, "ls");

    expect(files(fresh, oid!)).toEqual(["a.txt", "b/c.txt"]);
    expect(git(fresh, "rev-list", "--parents", "-n1", oid!).trim()).toBe(oid);
    expect(existsSync(join(fresh, ".git", "index"))).toBe(false);
    expect(tempIndexes(fresh)).toEqual([]);
  });

  it("sees a file rewritten at the same size in the second its index was written", async () => {
    // Just after a second of the file system's clock begins, so that the add and the rewrite share it.
    const probe = join(repo, "..", "probe");
    const fileClockMs = () => (writeFileSync(probe, ""), statSync(probe).mtimeMs % 1000);
    while (fileClockMs() > 100) await new Promise((resolve) => setTimeout(resolve, 5));
    writeFiles(repo, { "src/app.ts": "app v2\n" });
    git(repo, "add", "src/app.ts");
    writeFiles(repo, { "src/app.ts": "app v3\n" });
    // The checkpoint copies the index in a later second.
    await new Promise((resolve) => setTimeout(resolve, 1100));

    const oid = await snapshotCheckpoint(repo, PANE, 1, "ls");

    expect(git(repo, "show", `${oid}:src/app.ts`)).toBe("app v3\n");
  });

  it("lets panes attached to one worktree take their first checkpoints at once", async () => {
    writeFiles(repo, { "new.ts": "new\n" });
    const oids = await Promise.all(["pane-a-1", "pane-b-1", "pane-c-1"].map((p) => snapshotCheckpoint(repo, p, 1, "ls")));
    for (const oid of oids) expect(files(repo, oid!)).toEqual([".gitignore", "README.md", "new.ts", "src/app.ts"]);
    expect(tempIndexes(repo)).toEqual([]);
  });

  it("is null, leaving no ref and no temporary index, when the commit cannot be made", async () => {
    // A file where the pane's ref folder belongs: the ref cannot be written.
    mkdirSync(join(repo, ".git/refs/tarsel/checkpoints"), { recursive: true });
    writeFileSync(join(repo, ".git", checkpointRefPrefix(PANE)), "");
    expect(await snapshotCheckpoint(repo, PANE, 1, "ls")).toBeNull();
    expect(await snapshotCheckpoint(join(repo, "..", "nowhere"), PANE, 1, "ls")).toBeNull();
    expect(tempIndexes(repo)).toEqual([]);
  });
});

describe("restorePlan", () => {
  it.each<[string, FileChange[], { restore: string[]; remove: string[] }]>([
    ["nothing", [], { restore: [], remove: [] }],
    ["each status", [
      { path: "new.ts", status: "added" },
      { path: "gone.ts", status: "deleted" },
      { path: "edited.ts", status: "modified" },
      { path: "mode.sh", status: "other" },
      { path: "after.ts", status: "renamed", oldPath: "before.ts" },
    ], { restore: ["gone.ts", "edited.ts", "mode.sh", "before.ts"], remove: ["new.ts", "after.ts"] }],
    ["a rename without its old path", [{ path: "x.ts", status: "renamed" }], { restore: ["x.ts"], remove: [] }],
  ])("%s", (_name, changes, plan) => {
    expect(restorePlan(changes)).toEqual(plan);
  });
});

describe("checkoutBatches", () => {
  const path = (length: number, c = "a") => c.repeat(length);
  it.each<[string, string[], number, number[]]>([
    ["none", [], 24000, []],
    ["small paths in one batch", ["a", "bb", "ccc"], 24000, [3]],
    // 4 + 4 + 4 = 12 is not below 12: the third path starts a batch.
    ["the sum must stay below the limit", ["a", "b", "c"], 12, [2, 1]],
    ["a path longer than the limit is a batch of its own", ["a", path(30), "b"], 12, [1, 1, 1]],
    ["thousands of long paths", Array.from({ length: 3000 }, (_, i) => `src/module${i}/${path(40)}.ts`), 24000, []],
  ])("%s", (_name, paths, limit, sizes) => {
    const batches = checkoutBatches(paths, limit);
    expect(batches.flat()).toEqual(paths);
    for (const batch of batches) {
      if (batch.length > 1) expect(batch.reduce((sum, p) => sum + p.length + 3, 0)).toBeLessThan(limit);
    }
    if (sizes.length > 0) expect(batches.map((b) => b.length)).toEqual(sizes);
    else if (paths.length > 0) expect(batches.length).toBeGreaterThan(4);
  });
});

describe("restoreToCheckpoint", () => {
  let wt: string;

  beforeEach(() => {
    writeFiles(repo, { "docs/guide.md": "guide\n", "old-name.ts": "renamed later\n", ":notes.md": "colon\n" });
    git(repo, "add", "-A");
    git(repo, "commit", "-q", "-m", "more");
    wt = join(repo, "..", "repo-worktrees", "tarsel-task");
    git(repo, "worktree", "add", "-q", wt, "-b", "tarsel/task");
  });

  it("brings back deleted, modified and renamed files and removes later ones, leaving the index alone", async () => {
    git(repo, "config", "diff.renames", "copies");
    writeFiles(wt, { "scratch.txt": "untracked at the checkpoint\n" });
    const oid = (await snapshotCheckpoint(wt, PANE, 1, "first"))!;
    // A copy of a file that then changes.
    writeFiles(wt, { "README-copy.md": "hello\n", "README.md": "hello, rewritten\n" });

    writeFiles(wt, { "src/app.ts": "app broken\n", "scratch.txt": "edited\n", "later/new.ts": "untracked\n",
      "staged-new.ts": "staged\n", "debug.log": "ignored\n" });
    rmSync(join(wt, "docs/guide.md"));
    rmSync(join(wt, ":notes.md"));
    git(wt, "mv", "old-name.ts", "new-name.ts");
    git(wt, "add", "staged-new.ts", "src/app.ts");
    // Same text, new stat data: a git run that refreshes the index would write it.
    utimesSync(join(wt, ".gitignore"), new Date(Date.now() + 5000), new Date(Date.now() + 5000));
    const before = userState(wt);

    const { safetyOid } = await restoreToCheckpoint(wt, PANE, oid);

    expect(readFileSync(join(wt, "src/app.ts"), "utf8")).toBe("app v1\n");
    expect(readFileSync(join(wt, "docs/guide.md"), "utf8")).toBe("guide\n");
    expect(readFileSync(join(wt, "README.md"), "utf8")).toBe("hello\n");
    expect(readFileSync(join(wt, ":notes.md"), "utf8")).toBe("colon\n");
    expect(readFileSync(join(wt, "old-name.ts"), "utf8")).toBe("renamed later\n");
    expect(readFileSync(join(wt, "scratch.txt"), "utf8")).toBe("untracked at the checkpoint\n");
    for (const gone of ["new-name.ts", "later/new.ts", "staged-new.ts", "README-copy.md"]) expect(existsSync(join(wt, gone))).toBe(false);
    expect(existsSync(join(wt, "debug.log"))).toBe(true);
    expect(userState(wt)).toEqual(before);
    expect(tempIndexes(wt)).toEqual([]);
    // The undo point holds the worktree as it was just before.
    expect(files(wt, safetyOid)).toContain("later/new.ts");
    expect(refsOf(PANE)).toHaveLength(2);
    expect(refsOf(PANE).some((ref) => ref.startsWith(`${checkpointRefPrefix(PANE)}/-`))).toBe(true);
  });

  it("changes no file when the safety snapshot cannot be taken", async () => {
    const oid = git(wt, "rev-parse", "HEAD").trim();
    writeFiles(wt, { "src/app.ts": "work in progress\n", "later.ts": "new\n" });
    mkdirSync(join(repo, ".git/refs/tarsel/checkpoints"), { recursive: true });
    writeFileSync(join(repo, ".git", checkpointRefPrefix(PANE)), "");

    await expect(restoreToCheckpoint(wt, PANE, oid)).rejects.toThrow(SAFETY_REFUSAL);

    expect(readFileSync(join(wt, "src/app.ts"), "utf8")).toBe("work in progress\n");
    expect(existsSync(join(wt, "later.ts"))).toBe(true);
  });

  it("reports the safety snapshot when it fails after taking it", async () => {
    writeFiles(wt, { "src/app.ts": "work in progress\n" });
    const missing = "0123456789abcdef0123456789abcdef01234567";
    const error = await restoreToCheckpoint(wt, PANE, missing).catch((e: unknown) => e);
    expect(error).toBeInstanceOf(RestoreError);
    const { safetyOid, message } = error as RestoreError;
    expect(message).toMatch(/bad object|unknown revision|ambiguous/);
    expect(git(wt, "show", `${safetyOid}:src/app.ts`)).toBe("work in progress\n");
  });
});

describe("refusals before git runs", () => {
  it.each([
    ["an abbreviated id", "abc1234"],
    ["an option", "--output=/tmp/x"],
    ["a ref name", "HEAD"],
  ])("%s", async (_name, oid) => {
    await expect(restoreToCheckpoint(repo, PANE, oid)).rejects.toThrow(`Not a checkpoint id: ${oid}`);
    await expect(diffSinceCheckpoint(repo, oid)).rejects.toThrow(`Not a checkpoint id: ${oid}`);
    expect(bridge.invoke).not.toHaveBeenCalled();
  });
});

describe("cleanupCheckpointRefs", () => {
  it("deletes every ref of the pane and none of a pane whose id starts the same", async () => {
    const other = "pane-lx3k9a-12";
    for (const seq of [1, 2, -1700000000000]) await snapshotCheckpoint(repo, PANE, seq, "x");
    await snapshotCheckpoint(repo, other, 1, "x");
    expect(refsOf(PANE)).toHaveLength(3);

    await cleanupCheckpointRefs(repo, PANE);

    expect(refsOf(PANE)).toEqual([]);
    expect(refsOf(other)).toEqual([`${checkpointRefPrefix(other)}/1`]);
  });
});

describe("diffSinceCheckpoint", () => {
  it("lists what changed since the checkpoint with its texts, untracked files included", async () => {
    writeFiles(repo, { "notes.md": "draft\n" });
    const oid = (await snapshotCheckpoint(repo, PANE, 1, "ls"))!;
    writeFiles(repo, { "src/app.ts": "app v2\n", "later.txt": "new\n" });
    rmSync(join(repo, "notes.md"));

    const entries = await diffSinceCheckpoint(repo, oid);

    expect(entries.map(({ path, status, base, current }) => ({ path, status, base, current }))).toEqual([
      { path: "notes.md", status: "deleted", base: "draft\n", current: "" },
      { path: "src/app.ts", status: "modified", base: "app v1\n", current: "app v2\n" },
      { path: "later.txt", status: "added", base: "", current: "new\n" },
    ]);
  });
});
