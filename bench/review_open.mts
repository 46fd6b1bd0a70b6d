// Opening a review: worktreeDiff of a worktree with 200 changed files (committed and pending
// edits, renames, untracked files) to the full entry list, against the same git commands run
// back to back as plain processes, and, for scale, what reading each base text with its own
// git show would cost. The layer runs in node against the real git and disk
// (bench/git_page.mts), one git at a time as the native host runs them.
import { execFileSync } from "node:child_process";
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { parseArgs } from "node:util";
import { gitEnv, pageModule, rawGit, timed } from "./git_page.mts";
import { fmt, heading, median, row } from "./report.mts";

type GitLayer = typeof import("../web/git/gitLayer.ts");

const { values } = parseArgs({ options: { runs: { type: "string", default: "7" } } });
const RUNS = Number(values.runs);
const TRACKED = 1000;
// 200 changes in all.
const COMMITTED_EDITS = 100;
const PENDING_EDITS = 40;
const RENAMES = 30;
const UNTRACKED = 30;

const root = mkdtempSync(join(tmpdir(), "tarsel-review-open-"));
const repo = join(root, "repo");
const wt = join(root, "repo-worktrees", "tarsel-review");
const git = (cwd: string, ...args: string[]) => execFileSync("git", args, { cwd, env: gitEnv, stdio: "ignore" });
const text = (i: number, version: string) =>
  Array.from({ length: 40 }, (_, line) => `// file ${i} line ${line} ${version}\n`).join("");
mkdirSync(join(repo, "src"), { recursive: true });
git(repo, "init", "-q", "-b", "main");
for (let i = 0; i < TRACKED; i++) writeFileSync(join(repo, "src", `f${i}.ts`), text(i, "base"));
git(repo, "add", "-A");
git(repo, "commit", "-qm", "initial");
git(repo, "worktree", "add", "-q", wt, "-b", "tarsel/review");
let n = 0;
for (let i = 0; i < COMMITTED_EDITS; i++, n++) writeFileSync(join(wt, "src", `f${n}.ts`), text(n, "branch"));
for (let i = 0; i < RENAMES; i++, n++) git(wt, "mv", join("src", `f${n}.ts`), join("src", `moved${n}.ts`));
git(wt, "add", "-A");
git(wt, "commit", "-qm", "branch work");
for (let i = 0; i < PENDING_EDITS; i++, n++) writeFileSync(join(wt, "src", `f${n}.ts`), text(n, "pending"));
for (let i = 0; i < UNTRACKED; i++) writeFileSync(join(wt, "src", `new${i}.ts`), text(i, "new"));

const layer = await pageModule<GitLayer>("git/gitLayer.ts");

/** Paths whose base text a review shows: renames by their old path, additions have none. */
function basePaths(nameStatus: string): string[] {
  const pieces = nameStatus.split("\0").filter((p) => p !== "");
  const paths: string[] = [];
  for (let i = 0; i < pieces.length; i++) {
    const letter = pieces[i]![0];
    if (letter === "R" || letter === "C") { paths.push(pieces[i + 1]!); i += 2; }
    else { if (letter !== "A") paths.push(pieces[i + 1]!); i += 1; }
  }
  return paths;
}

/**
 * The commands worktreeDiff runs, as plain processes one after another: the lists, then the
 * base texts in one ls-tree and one show of all their blobs. Returns the time of each stage.
 */
async function rawCommands(): Promise<{ lists: number; texts: number }> {
  const start = performance.now();
  const mb = (await rawGit(wt, ["merge-base", "main", "HEAD"])).trim();
  const q = ["-c", "core.quotepath=false"];
  const diff = await rawGit(wt, [...q, "diff", "--name-status", "-z", mb, "--"]);
  await rawGit(wt, [...q, "ls-files", "--others", "--exclude-standard", "-z"]);
  await rawGit(wt, [...q, "status", "--porcelain", "-z"]);
  const lists = performance.now() - start;
  const tree = await rawGit(wt, ["--literal-pathspecs", "ls-tree", "-r", "-l", "-z", "--full-tree", mb, "--",
    ...basePaths(diff)]);
  const ids = [...new Set(tree.split("\0").filter((r) => r !== "").map((r) => r.split(/\s+/)[2]!))];
  await rawGit(wt, ["show", ...ids]);
  return { lists, texts: performance.now() - start - lists };
}

/** The base texts the way a review would read them without batching: one git show per file. */
async function perFileShows(): Promise<number> {
  const mb = (await rawGit(wt, ["merge-base", "main", "HEAD"])).trim();
  const diff = await rawGit(wt, ["-c", "core.quotepath=false", "diff", "--name-status", "-z", mb, "--"]);
  return timed(async () => {
    for (const path of basePaths(diff)) await rawGit(wt, ["show", `${mb}:${path}`]);
  });
}

try {
  const entries = (await layer.worktreeDiff(wt, "main")).length;
  const ours: number[] = [];
  const raw: number[] = [];
  const lists: number[] = [];
  const texts: number[] = [];
  for (let run = 0; run < RUNS; run++) {
    const measureOurs = () => timed(() => layer.worktreeDiff(wt, "main")).then((ms) => ours.push(ms));
    const measureRaw = () => timed(async () => {
      const split = await rawCommands();
      lists.push(split.lists);
      texts.push(split.texts);
    }).then((ms) => raw.push(ms));
    if (run % 2 === 0) { await measureOurs(); await measureRaw(); } else { await measureRaw(); await measureOurs(); }
  }
  heading(`Review open: worktreeDiff of ${entries} changed files, ${RUNS} runs`);
  const widths = [14, 14];
  row(["", "median ms", "min ms"], widths);
  row(["worktreeDiff", fmt(median(ours), 1), fmt(Math.min(...ours), 1)], widths);
  row(["raw git commands", fmt(median(raw), 1), fmt(Math.min(...raw), 1)], widths);
  row(["  of which lists", fmt(median(lists), 1), ""], widths);
  row(["  of which base texts", fmt(median(texts), 1), ""], widths);
  row(["ratio (goal ≤ 1.2×)", `${fmt(median(ours) / median(raw), 2)}×`, ""], widths);
  const single = await perFileShows();
  row(["one git show per file", fmt(single, 1), ""], widths);
} finally {
  rmSync(root, { recursive: true, force: true });
}
