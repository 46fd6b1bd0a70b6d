// One checkpoint of a large worktree against `git status --porcelain` on the same tree: a
// repository of 50 000 tracked files in 1 000 folders with 10 of them changed. The page's own
// checkpoint code runs in node over a bridge that answers as the native core does (git with
// LC_ALL=C, files on the real disk), so the figures are git's work plus the copy of the index.
// Rounds alternate the two; each figure is the median of its rounds, the ratio the median of
// the rounds' own ratios. The CPU time of the git processes (from /proc, in whole clock ticks,
// so summed over the rounds) shows the work apart from the machine's other load.
import { execFileSync, spawn } from "node:child_process";
import { constants, mkdirSync, mkdtempSync, readFileSync, rmSync, statSync, writeFileSync } from "node:fs";
import { copyFile, readFile, rm, stat, utimes, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { parseArgs } from "node:util";
import { checkpointRefPrefix, cleanupCheckpointRefs, snapshotCheckpoint } from "../web/git/checkpoints.ts";
import { runGit } from "../web/git/gitRun.ts";
import { fmt, heading, median, row } from "./report.mts";

const { values } = parseArgs({
  options: { runs: { type: "string", default: "7" }, files: { type: "string", default: "50000" } },
});
const ROUNDS = Number(values.runs);
const FILES = Number(values.files);
const PER_FOLDER = 50;
const CHANGED = 10;
const PANE = "pane-bench-1";

const GIT_ENV = {
  LC_ALL: "C", GIT_CONFIG_GLOBAL: "/dev/null", GIT_CONFIG_NOSYSTEM: "1",
  GIT_AUTHOR_NAME: "Bench", GIT_AUTHOR_EMAIL: "bench@example.invalid",
  GIT_COMMITTER_NAME: "Bench", GIT_COMMITTER_EMAIL: "bench@example.invalid",
  // No automatic gc: it would run in the background, during the rounds.
  GIT_CONFIG_COUNT: "1", GIT_CONFIG_KEY_0: "gc.auto", GIT_CONFIG_VALUE_0: "0",
};

function gitProcess(cwd: string, args: string[], env: Record<string, string> | null) {
  return new Promise((resolve, reject) => {
    const child = spawn("git", args, { cwd, env: { ...process.env, ...GIT_ENV, ...(env ?? {}) } });
    const out: Buffer[] = [];
    const err: Buffer[] = [];
    child.stdout.on("data", (d: Buffer) => out.push(d));
    child.stderr.on("data", (d: Buffer) => err.push(d));
    child.on("error", reject);
    child.on("close", (code) => resolve({
      stdout: Buffer.concat(out).toString("utf8"), stderr: Buffer.concat(err).toString("utf8"),
      code: code ?? -1, success: code === 0,
    }));
  });
}

type Args = Record<string, unknown>;
(globalThis as { __TARSEL_IPC__?: unknown }).__TARSEL_IPC__ = {
  async invoke(cmd: string, args: Args = {}) {
    switch (cmd) {
      case "run_git": return gitProcess(args.cwd as string, args.args as string[], args.env as Record<string, string> | null);
      case "plugin:fs|read_file": return readFile(args.path as string);
      case "plugin:fs|write_file": await writeFile(args.path as string, args.data as Uint8Array); return null;
      case "plugin:fs|remove": await rm(args.path as string); return null;
      case "plugin:fs|copy_file": {
        // As the host: times kept, nothing replaced.
        await copyFile(args.from as string, args.to as string, constants.COPYFILE_EXCL);
        const { atime, mtime } = await stat(args.from as string);
        await utimes(args.to as string, atime, mtime);
        return null;
      }
      default: throw new Error(`the benchmark bridge has no command ${cmd}`);
    }
  },
  listen: () => () => {},
  ready: async () => {},
};

const TICK_MS = 1000 / Number(execFileSync("getconf", ["CLK_TCK"], { encoding: "utf8" }));

/** CPU time of this process's finished children (user + system), in milliseconds. */
function childCpuMs(): number {
  const fields = readFileSync("/proc/self/stat", "utf8").split(") ")[1]!.split(" ");
  return (Number(fields[13]) + Number(fields[14])) * TICK_MS;
}

async function git(cwd: string, ...args: string[]): Promise<string> {
  const result = await runGit(cwd, args);
  if (!result.success) throw new Error(`git ${args.join(" ")}: ${result.stderr}`);
  return result.stdout;
}

const root = mkdtempSync(join(tmpdir(), "tarsel-checkpoint-"));
const repo = join(root, "repo");
try {
  for (let i = 0; i < FILES; i++) {
    const folder = join(repo, `pkg${Math.floor(i / PER_FOLDER / 20)}`, `mod${Math.floor(i / PER_FOLDER)}`);
    if (i % PER_FOLDER === 0) mkdirSync(folder, { recursive: true });
    writeFileSync(join(folder, `file${i % PER_FOLDER}.ts`), `export const value${i} = ${i};\n`);
  }
  await git(repo, "init", "-q", "-b", "main");
  await git(repo, "add", "-A");
  await git(repo, "commit", "-q", "-m", "initial");
  for (let i = 0; i < CHANGED; i++) {
    writeFileSync(join(repo, "pkg0", `mod${i}`, "file0.ts"), `export const changed${i} = true;\n`);
  }
  // Past git's racy window, so that neither side rehashes files only because they are new.
  await new Promise((resolve) => setTimeout(resolve, 1100));
  await git(repo, "status", "--porcelain");

  const status: number[] = [];
  const checkpoint: number[] = [];
  let statusCpu = 0;
  let checkpointCpu = 0;
  for (let round = 0; round <= ROUNDS; round++) {
    let cpu = childCpuMs();
    let t0 = performance.now();
    await git(repo, "status", "--porcelain");
    const s = performance.now() - t0;
    const sCpu = childCpuMs() - cpu;
    cpu = childCpuMs();
    t0 = performance.now();
    const oid = await snapshotCheckpoint(repo, PANE, round + 1, `round ${round}`);
    const c = performance.now() - t0;
    const cCpu = childCpuMs() - cpu;
    if (oid === null) throw new Error("the checkpoint failed");
    // The first round warms the caches.
    if (round > 0) {
      status.push(s);
      checkpoint.push(c);
      statusCpu += sCpu;
      checkpointCpu += cCpu;
    }
  }
  const refs = (await git(repo, "for-each-ref", "--format=%(refname)", checkpointRefPrefix(PANE))).trim().split("\n");
  await cleanupCheckpointRefs(repo, PANE);

  heading(`Checkpoint of a worktree: ${FILES.toLocaleString("en-US")} tracked files, ${CHANGED} changed`);
  const widths = [12];
  row(["index file (KiB)", fmt(statSync(join(repo, ".git", "index")).size / 1024, 0)], widths);
  row(["rounds", String(status.length)], widths);
  row(["git status --porcelain (ms)", fmt(median(status), 1)], widths);
  row(["checkpoint (ms)", fmt(median(checkpoint), 1)], widths);
  row(["checkpoint / status", fmt(median(checkpoint.map((c, i) => c / status[i]!)), 2)], widths);
  row(["git CPU, status (ms)", fmt(statusCpu / ROUNDS, 0)], widths);
  row(["git CPU, checkpoint (ms)", fmt(checkpointCpu / ROUNDS, 0)], widths);
  row(["git CPU checkpoint / status", fmt(checkpointCpu / statusCpu, 2)], widths);
  row(["checkpoint refs made", String(refs.length)], widths);
} finally {
  rmSync(root, { recursive: true, force: true, maxRetries: 5 });
}
