// For unit tests: the page's bridge answered by the real host stand-in (real git, real disk),
// and fixtures of repositories to run it on.
import { execFileSync } from "node:child_process";
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";

import { installFakeBridge, type FakeBridge } from "../../foundation/fakeBridge";
import { realHostAnswer, TEST_GIT_ENV } from "./realHost";

export { TEST_GIT_ENV };

/** Installs the real-disk bridge as the page's global. */
export function installRealGitBridge(): FakeBridge {
  return installFakeBridge(realHostAnswer);
}

/** Runs git synchronously for fixtures; throws with git's words on failure. */
export function git(cwd: string, ...args: string[]): string {
  return execFileSync("git", args, { cwd, encoding: "utf8", env: { ...process.env, ...TEST_GIT_ENV, LC_ALL: "C" } });
}

/** A new repository with one commit on "main", in a fresh temporary folder; returns its path. */
export function makeRepo(files: Record<string, string> = { "README.md": "hello\n" }): string {
  const root = mkdtempSync(join(tmpdir(), "tarsel-git-"));
  const repo = join(root, "repo");
  mkdirSync(repo);
  git(repo, "init", "-q", "-b", "main");
  writeFiles(repo, files);
  git(repo, "add", "-A");
  git(repo, "commit", "-q", "-m", "initial");
  return repo;
}

/** Writes files (creating their folders) under `root`. */
export function writeFiles(root: string, files: Record<string, string>): void {
  for (const [name, text] of Object.entries(files)) {
    mkdirSync(dirname(join(root, name)), { recursive: true });
    writeFileSync(join(root, name), text);
  }
}

/** Removes a repository made by makeRepo together with its worktree folders beside it. */
export function removeRepo(repo: string): void {
  rmSync(dirname(repo), { recursive: true, force: true });
}
