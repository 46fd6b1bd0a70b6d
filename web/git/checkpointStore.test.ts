// @vitest-environment happy-dom
import { readFileSync, rmSync } from "node:fs";
import { join } from "node:path";
import { afterEach, beforeEach, describe, expect, it } from "vitest";

import type { FakeBridge } from "../foundation/fakeBridge";
import { makeBlock } from "../workspace/blocks/testBlocks";
import type { CommandBlock } from "../workspace/blocks/types";
import { useWorkspaceStore } from "../workspace/workspaceStore";
import {
  blockLabel, blockToCapture, checkpointsFor, cleanupAfterWorktree, MAX_CHECKPOINTS, maybeSnapshot,
  paneForWorktree, restore, useCheckpointStore,
} from "./checkpointStore";
import { checkpointRefPrefix, snapshotCheckpoint } from "./checkpoints";
import { git, installRealGitBridge, makeRepo, removeRepo, writeFiles } from "./testing/realGitBridge";

const PANE = "pane-lx3k9a-1";

let bridge: FakeBridge;
let repo: string;

beforeEach(() => {
  bridge = installRealGitBridge();
  repo = makeRepo({ "app.ts": "v1\n" });
  useWorkspaceStore.getState().setCheckpointRestore(false);
});

afterEach(() => {
  useCheckpointStore.setState({ byPane: {} });
  removeRepo(repo);
});

let nextBlock = 0;
/** A finished command with a new id. */
const block = (command: string, extra: Partial<CommandBlock> = {}): CommandBlock =>
  makeBlock({ id: `blk-test-${++nextBlock}`, command, ...extra });

/** Waits for the pane's queued snapshots. */
const settled = (paneId = PANE) => useCheckpointStore.getState().byPane[paneId]?.tail;
const refsOf = (paneId: string) =>
  git(repo, "for-each-ref", "--format=%(refname)", checkpointRefPrefix(paneId)).trim().split("\n").filter(Boolean);
const labels = (paneId = PANE) => checkpointsFor(paneId).map((c) => `${c.seq}:${c.label}`);

describe("blockLabel", () => {
  const long = "x".repeat(70);
  it.each<[string, string, number | null, string]>([
    ["trimmed, runs of white space as one space", "  git   commit\t-m  'x'\n ", 0, "git commit -m 'x'"],
    ["60 characters stay whole", "y".repeat(60), 0, "y".repeat(60)],
    ["longer ones end in an ellipsis after 57", long, null, `${"x".repeat(57)}…`],
    ["a failed exit is named", "npm test", 2, "npm test (exit 2)"],
    ["after the cut", long, 127, `${"x".repeat(57)}… (exit 127)`],
  ])("%s", (_name, command, exitCode, label) => {
    expect(blockLabel({ command, exitCode })).toBe(label);
  });
});

describe("blockToCapture", () => {
  const real = block("make");
  const empty = block("");
  const running = block("npm start", { state: "running" });
  it.each<[string, CommandBlock[], string[], CommandBlock | null]>([
    ["no blocks", [], [], null],
    ["the newest finished block", [block("ls"), real], [], real],
    ["a running block is passed over", [real, running], [], real],
    ["bare Enters are passed over", [real, empty, block("  ")], [], real],
    ["only bare Enters", [empty], [], null],
    ["the newest finished real block already taken", [block("ls"), real, empty], [real.id], null],
  ])("%s", (_name, blocks, done, expected) => {
    expect(blockToCapture(blocks, new Set(done))).toBe(expected);
  });
});

describe("maybeSnapshot", () => {
  it("takes one checkpoint per finished real command, however often the blocks are reported", async () => {
    const blocks: CommandBlock[] = [];
    maybeSnapshot(PANE, repo, blocks);
    blocks.push(block(""));
    maybeSnapshot(PANE, repo, [...blocks]);
    expect(useCheckpointStore.getState().byPane[PANE]).toBeUndefined();

    blocks.push(block("npm   install"));
    maybeSnapshot(PANE, repo, [...blocks]);
    maybeSnapshot(PANE, repo, [...blocks]);
    await settled();
    expect(labels()).toEqual(["1:npm install"]);
    expect(checkpointsFor(PANE)[0]!.command).toBe("npm   install");

    writeFiles(repo, { "app.ts": "v2\n" });
    blocks.push(block("npm test", { exitCode: 1 }), block("vim", { state: "running" }));
    maybeSnapshot(PANE, repo, [...blocks]);
    await settled();
    expect(labels()).toEqual(["1:npm install", "2:npm test (exit 1)"]);
    const [first, second] = checkpointsFor(PANE);
    expect(git(repo, "show", `${first!.oid}:app.ts`)).toBe("v1\n");
    expect(git(repo, "show", `${second!.oid}:app.ts`)).toBe("v2\n");
    expect(refsOf(PANE)).toHaveLength(2);
  });

  it("does nothing without a worktree, and a failed snapshot adds nothing but uses its number", async () => {
    maybeSnapshot(PANE, undefined, [block("ls")]);
    expect(useCheckpointStore.getState().byPane[PANE]).toBeUndefined();

    const missing = join(repo, "..", "gone");
    maybeSnapshot(PANE, missing, [block("ls")]);
    await settled();
    expect(checkpointsFor(PANE)).toEqual([]);
    expect(paneForWorktree(missing)).toBe(PANE);
    expect(useCheckpointStore.getState().byPane[PANE]!.nextSeq).toBe(2);
  });

  it(`keeps the newest ${MAX_CHECKPOINTS}`, async () => {
    const blocks: CommandBlock[] = [];
    for (let i = 1; i <= MAX_CHECKPOINTS + 2; i++) {
      blocks.push(block(`echo ${i}`));
      maybeSnapshot(PANE, repo, [...blocks]);
    }
    await settled();
    const list = checkpointsFor(PANE);
    expect(list).toHaveLength(MAX_CHECKPOINTS);
    expect([list[0]!.seq, list.at(-1)!.seq]).toEqual([3, MAX_CHECKPOINTS + 2]);
  }, 60_000);
});

describe("paneForWorktree", () => {
  const entry = (worktreePath: string) =>
    ({ list: [], worktreePath, done: new Set<string>(), nextSeq: 1, tail: Promise.resolve() });
  it.each([
    ["/home/u/repo-worktrees/task", PANE],
    ["/home/u/repo-worktrees/task/", PANE],
    ["\\home\\u\\repo-worktrees\\task\\", PANE],
    ["/HOME/U/Repo-Worktrees/TASK", PANE],
    // Another folder where case counts: its own pane.
    ["/home/u/repo-worktrees/Task", "pane-lx3k9a-2"],
    ["/home/u/repo-worktrees/task2", null],
    ["/home/u/repo-worktrees", null],
  ])("%s", (path, paneId) => {
    useCheckpointStore.setState({ byPane: {
      [PANE]: entry("/home/u/repo-worktrees/task"), "pane-lx3k9a-2": entry("/home/u/repo-worktrees/Task/"),
    } });
    expect(paneForWorktree(path)).toBe(paneId);
  });
});

describe("restore", () => {
  async function checkpointOf(command: string): Promise<string> {
    maybeSnapshot(PANE, repo, [block(command)]);
    await settled();
    return checkpointsFor(PANE).at(-1)!.oid;
  }

  it("is refused before any git runs while the setting is off", async () => {
    await expect(restore(PANE, repo, "0".repeat(40))).rejects.toThrow(/^restore-disabled$/);
    expect(bridge.invoke).not.toHaveBeenCalled();
  });

  it("rewrites the worktree when the setting is on, keeping the safety snapshot out of the list", async () => {
    const oid = await checkpointOf("make");
    writeFiles(repo, { "app.ts": "broken\n" });
    useWorkspaceStore.getState().setCheckpointRestore(true);

    const { safetyOid } = await restore(PANE, repo, oid);

    expect(readFileSync(join(repo, "app.ts"), "utf8")).toBe("v1\n");
    expect(git(repo, "show", `${safetyOid}:app.ts`)).toBe("broken\n");
    expect(labels()).toEqual(["1:make"]);
  });

  it("lists the safety snapshot as the undo point when the restore fails after taking it", async () => {
    await checkpointOf("make");
    writeFiles(repo, { "app.ts": "work in progress\n" });
    useWorkspaceStore.getState().setCheckpointRestore(true);

    await expect(restore(PANE, repo, "0123456789abcdef0123456789abcdef01234567")).rejects.toThrow();

    const [, safety] = checkpointsFor(PANE);
    expect([safety!.label, safety!.seq < 0]).toEqual(["pre-restore safety", true]);
    expect(git(repo, "show", `${safety!.oid}:app.ts`)).toBe("work in progress\n");
  });
});

describe("cleanupAfterWorktree", () => {
  it("removes the refs and the lists of every pane recorded for the worktree", async () => {
    maybeSnapshot(PANE, repo, [block("make")]);
    maybeSnapshot("pane-lx3k9a-3", repo, [block("make")]);
    maybeSnapshot("pane-lx3k9a-2", join(repo, "..", "other"), [block("make")]);

    await cleanupAfterWorktree(repo, `${repo}/`);

    expect([...refsOf(PANE), ...refsOf("pane-lx3k9a-3")]).toEqual([]);
    expect(checkpointsFor(PANE)).toEqual([]);
    expect(paneForWorktree(repo)).toBeNull();
    expect(paneForWorktree(join(repo, "..", "other"))).toBe("pane-lx3k9a-2");
  });

  it("finds a pane with no checkpoints in this page through the workspace's tabs", async () => {
    const paneId = useWorkspaceStore.getState().tabs[0]!.panes[0]!.id;
    useWorkspaceStore.getState().setPaneWorktree(paneId, { repoPath: repo, branch: "main", path: repo });
    await snapshotCheckpoint(repo, paneId, 1, "an earlier capture");
    expect(refsOf(paneId)).toHaveLength(1);

    await cleanupAfterWorktree(repo, repo.toUpperCase());

    expect(refsOf(paneId)).toEqual([]);
  });

  it("ignores a repository that is gone", async () => {
    maybeSnapshot(PANE, repo, [block("make")]);
    await settled();
    rmSync(join(repo, ".git"), { recursive: true });
    await cleanupAfterWorktree(repo, repo);
    expect(checkpointsFor(PANE)).toEqual([]);
  });
});
