// For the git benchmarks: the page's git layer loaded in node (through Vite, which gives it
// its build-time settings), talking to a stand-in of the native host that runs the real git
// one call at a time, as the host's command thread does, and acts on the real disk.
import { spawn } from "node:child_process";
import { createRequire } from "node:module";
import { dirname, join } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import { realHostAnswer, TEST_GIT_ENV } from "../web/git/testing/realHost.ts";

const WEB = join(dirname(dirname(fileURLToPath(import.meta.url))), "web");

let queue: Promise<unknown> = Promise.resolve();
(globalThis as Record<string, unknown>).__TARSEL_IPC__ = {
  invoke(cmd: string, args?: Record<string, unknown>): Promise<unknown> {
    if (cmd !== "run_git") return Promise.resolve().then(() => realHostAnswer(cmd, args));
    const run = queue.then(() => realHostAnswer(cmd, args));
    queue = run.catch(() => undefined);
    return run;
  },
  listen: () => () => {},
  ready: async () => {},
};

/** A page module by its path under web/, e.g. "git/worktrees.ts". */
export async function pageModule<T>(path: string): Promise<T> {
  const vite = await import(pathToFileURL(createRequire(join(WEB, "package.json")).resolve("vite")).href);
  const { module } = await vite.runnerImport(join(WEB, path), { root: WEB, configFile: false, logLevel: "silent" });
  return module as T;
}

/** Runs git as a plain child process, the way the host starts it; resolves with its stdout. */
export function rawGit(cwd: string, args: string[]): Promise<string> {
  return new Promise((resolve, reject) => {
    const child = spawn("git", args, { cwd, env: { ...process.env, ...TEST_GIT_ENV, LC_ALL: "C" },
      stdio: ["ignore", "pipe", "pipe"] });
    const out: Buffer[] = [];
    child.stdout.on("data", (d: Buffer) => out.push(d));
    child.stderr.resume();
    child.on("error", reject);
    child.on("close", (code) => (code === 0 ? resolve(Buffer.concat(out).toString("utf8"))
      : reject(new Error(`git ${args.join(" ")} exited with ${code}`))));
  });
}

export const gitEnv = { ...process.env, ...TEST_GIT_ENV, LC_ALL: "C" };

export async function timed(work: () => Promise<unknown>): Promise<number> {
  const start = performance.now();
  await work();
  return performance.now() - start;
}
