// Creating a task's worktree with dependency folders shared (auto-link on) against a plain
// `git worktree add`, on a repository whose node_modules holds 30 000 files. The layer runs
// in node against the real git and disk (bench/git_page.mts); both sides start git the same way.
import { execFileSync } from "node:child_process";
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { parseArgs } from "node:util";
import { gitEnv, pageModule, rawGit, timed } from "./git_page.mts";
import { fmt, heading, median, row } from "./report.mts";

type Worktrees = typeof import("../web/git/worktrees.ts");

const { values } = parseArgs({ options: { runs: { type: "string", default: "7" } } });
const RUNS = Number(values.runs);
const PACKAGES = 300;
const FILES_PER_PACKAGE = 100; // 30 000 files
const SOURCES = 500;

const root = mkdtempSync(join(tmpdir(), "tarsel-worktree-create-"));
const repo = join(root, "repo");
const git = (...args: string[]) => execFileSync("git", args, { cwd: repo, env: gitEnv, stdio: "ignore" });
mkdirSync(join(repo, "src"), { recursive: true });
git("init", "-q", "-b", "main");
for (let i = 0; i < SOURCES; i++) writeFileSync(join(repo, "src", `m${i}.ts`), `export const m${i} = ${i};\n`);
writeFileSync(join(repo, ".gitignore"), "node_modules/\n.env\n");
writeFileSync(join(repo, ".env"), "TOKEN=secret\n", { mode: 0o600 });
git("add", "-A");
git("commit", "-qm", "initial");
for (let p = 0; p < PACKAGES; p++) {
  const folder = join(repo, "node_modules", `pkg${p}`);
  mkdirSync(folder, { recursive: true });
  for (let f = 0; f < FILES_PER_PACKAGE; f++) writeFileSync(join(folder, `f${f}.js`), "module.exports = 1;\n");
}

const wt = await pageModule<Worktrees>("git/worktrees.ts");
wt.setAutolinkForTesting(true);
const base = wt.defaultWorktreeBase(repo);
try {
  const ours: number[] = [];
  const plain: number[] = [];
  for (let run = 0; run < RUNS; run++) {
    const oursFirst = run % 2 === 0;
    for (const side of oursFirst ? ["ours", "plain"] : ["plain", "ours"]) {
      const branch = `bench/${side}-${run}`;
      const path = join(base, `bench-${side}-${run}`);
      if (side === "ours") {
        ours.push(await timed(() => wt.createWorktree(repo, branch)));
        await wt.removeWorktree(repo, path, { force: true });
      } else {
        plain.push(await timed(() => rawGit(repo, ["worktree", "add", "-q", path, "-b", branch])));
        await rawGit(repo, ["worktree", "remove", "--force", path]);
      }
    }
  }
  heading(`Worktree creation: ${SOURCES} tracked files, node_modules of ${PACKAGES * FILES_PER_PACKAGE} files, ${RUNS} runs`);
  const widths = [14, 14];
  row(["", "median ms", "min ms"], widths);
  row(["createWorktree, linked", fmt(median(ours), 1), fmt(Math.min(...ours), 1)], widths);
  row(["git worktree add", fmt(median(plain), 1), fmt(Math.min(...plain), 1)], widths);
  row(["ratio (goal ≤ 1.2×)", `${fmt(median(ours) / median(plain), 2)}×`, ""], widths);
} finally {
  rmSync(root, { recursive: true, force: true });
}
