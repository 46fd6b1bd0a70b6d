import { execFileSync } from "node:child_process";
import { mkdirSync, mkdtempSync, readFileSync, rmSync, utimesSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterEach, beforeEach, describe, expect, it } from "vitest";

import { NEWEST_LIMIT, racySafeIndexCopy } from "./checkpointIndex";
import { TEST_GIT_ENV } from "./testing/realGitBridge";

let repo: string;

beforeEach(() => {
  repo = mkdtempSync(join(tmpdir(), "tarsel-index-"));
});
afterEach(() => rmSync(repo, { recursive: true, force: true }));

const git = (...args: string[]) =>
  execFileSync("git", args, { cwd: repo, encoding: "utf8", env: { ...process.env, ...TEST_GIT_ENV, LC_ALL: "C" } });

const NOW = Math.floor(Date.now() / 1000);

/** Files with these mtimes (seconds), added to a new repository. */
function indexOf(files: Record<string, number>, init: string[] = []): void {
  git("init", "-q", ...init);
  for (const [name, mtime] of Object.entries(files)) {
    mkdirSync(join(repo, name, ".."), { recursive: true });
    writeFileSync(join(repo, name), `text of ${name}\n`);
    utimesSync(join(repo, name), mtime, mtime);
  }
  git("add", "-A");
}

/** Copies the index the way a checkpoint does; the entries git now sees as changed, or null. */
async function copied(hashSize: 20 | 32 = 20): Promise<string[] | null> {
  const copy = await racySafeIndexCopy(readFileSync(join(repo, ".git/index")), hashSize, NOW);
  if (copy === null) return null;
  writeFileSync(join(repo, ".git/copy.index"), copy);
  const env = { ...process.env, ...TEST_GIT_ENV, GIT_INDEX_FILE: join(repo, ".git/copy.index") };
  // fsck checks the copy's checksum.
  execFileSync("git", ["fsck", "--no-progress"], { cwd: repo, env, stdio: "pipe" });
  return execFileSync("git", ["diff-files", "--name-only"], { cwd: repo, encoding: "utf8", env })
    .split("\n").filter(Boolean);
}

const OLD = 1_000_000_000;
const NEWER = 1_500_000_000;

describe("racySafeIndexCopy", () => {
  it.each<[string, () => void, 20 | 32, string[]]>([
    ["version 2", () => indexOf({ "a.ts": OLD, "src/b.ts": NEWER, "src/c.ts": NEWER }), 20, ["src/b.ts", "src/c.ts"]],
    ["files dated in the future count as newest", () => indexOf({ "a.ts": OLD, "b.ts": NEWER, "c.ts": NOW + 86400 }), 20,
      ["b.ts", "c.ts"]],
    ["version 3 with an intent-to-add entry", () => {
      indexOf({ "a.ts": OLD, "b.ts": NEWER, "z.ts": OLD });
      // A name whose length decides the entry's padding only when the extended flags are counted.
      writeFileSync(join(repo, "intent.ts"), "new\n");
      git("add", "-N", "intent.ts");
    }, 20, ["b.ts", "intent.ts"]],
    ["version 4 (compressed names)", () => {
      // After the long name all its 128 characters are dropped: a varint of two bytes, the last 0.
      indexOf({ [`a/${"x".repeat(123)}.ts`]: OLD, "b.ts": NEWER, "src/app/one.ts": OLD, "src/app/two.ts": NEWER });
      git("update-index", "--index-version", "4");
    }, 20, ["b.ts", "src/app/two.ts"]],
    ["with a cache tree and an untracked cache", () => {
      indexOf({ "a.ts": OLD, "b/c.ts": NEWER });
      git("-c", "core.untrackedCache=true", "write-tree");
      git("-c", "core.untrackedCache=true", "status", "--porcelain");
    }, 20, ["b/c.ts"]],
    ["a bulk write is left as it is", () => indexOf({
      "a.ts": OLD, ...Object.fromEntries(Array.from({ length: NEWEST_LIMIT + 1 }, (_, i) => [`gen/${i}.ts`, NEWER])),
    }), 20, []],
    ["a SHA-256 repository", () => indexOf({ "a.ts": OLD, "b.ts": NEWER }, ["--object-format=sha256"]), 32, ["b.ts"]],
  ])("%s: the newest entries are hashed again, the rest trusted", async (_name, build, hashSize, changed) => {
    build();
    expect(await copied(hashSize)).toEqual(changed);
  });

  it.each<[string, () => void]>([
    ["a split index", () => {
      indexOf({ "a.ts": OLD });
      git("update-index", "--split-index");
    }],
    ["not an index", () => {
      git("init", "-q");
      writeFileSync(join(repo, ".git/index"), "DIRC but nothing else of one");
    }],
    ["a truncated index", () => {
      indexOf({ "a.ts": OLD, "b.ts": NEWER });
      writeFileSync(join(repo, ".git/index"), readFileSync(join(repo, ".git/index")).subarray(0, 80));
    }],
  ])("%s is not copied", async (_name, build) => {
    build();
    expect(await copied()).toBeNull();
  });
});
