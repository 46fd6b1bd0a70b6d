// What many terminal sessions cost the application: blocking-pool threads held by idle
// sessions with a read and an exit wait outstanding each, the memory held by flooding
// sessions nobody reads and what is left once they are killed, and the proportional memory
// (PSS) of the whole application while four panes of the real workspace flood. Prints
// figures only. Expects DISPLAY, a session bus and the environment bench/pty_run sets up;
// run from e2e/ so node finds tsx and webdriverio.
//   usage: node --import tsx ../bench/pty_load.mts [--idle 64,512] [--seconds 20]
import { mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { parseArgs } from "node:util";
import { startApp, waitFor, type Browser } from "../e2e/support/app.ts";
import { fmt, heading, row } from "./report.mts";

const { values } = parseArgs({
  options: { idle: { type: "string", default: "64,512" }, seconds: { type: "string", default: "20" } },
});
const IDLE_COUNTS = values.idle.split(",").map(Number);
const FLOOD_SECONDS = Number(values.seconds);

const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));

interface Proc { pid: number; ppid: number; session: number; name: string }

function readProc(pid: number): Proc | null {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
    const close = stat.lastIndexOf(")");
    const fields = stat.slice(close + 2).split(" ");
    return { pid, ppid: Number(fields[1]), session: Number(fields[3]), name: stat.slice(stat.indexOf("(") + 1, close) };
  } catch {
    return null;
  }
}

/** The application's own processes: the UI process and the WebKit helpers below it, not
 * the terminals' children (each terminal leads a session of its own). */
function appProcesses(root: number): Proc[] {
  const all = readdirSync("/proc").filter((d) => /^\d+$/.test(d)).map(Number)
    .map(readProc).filter((p): p is Proc => p !== null);
  const out: Proc[] = [];
  const stack = all.filter((p) => p.pid === root);
  const session = stack[0]?.session;
  while (stack.length > 0) {
    const p = stack.pop()!;
    out.push(p);
    stack.push(...all.filter((c) => c.ppid === p.pid && c.session === session));
  }
  return out;
}

function pssMiB(pid: number): number {
  try {
    const m = /^Pss:\s+(\d+) kB/m.exec(readFileSync(`/proc/${pid}/smaps_rollup`, "utf8"));
    return m ? Number(m[1]) / 1024 : 0;
  } catch {
    return 0;
  }
}

function threads(pid: number): string[] {
  try {
    return readdirSync(`/proc/${pid}/task`).map((t) => {
      try {
        return readFileSync(`/proc/${pid}/task/${t}/comm`, "utf8").trim();
      } catch {
        return "";
      }
    });
  } catch {
    return [];
  }
}

const SPAWN = { termName: null, cols: 80, rows: 24, cwd: null, env: {}, encoding: null, handleFlowControl: null,
  flowControlPause: null, flowControlResume: null };

/** Spawns `n` sessions of `file args` in the page; with `park`, each gets a read and an exit
 * wait that stay outstanding. Returns their ids. */
function spawnInPage(b: Browser, n: number, file: string, args: string[], park: boolean): Promise<number[]> {
  return b.executeAsync((count: number, spawn: Record<string, unknown>, withCalls: boolean,
    done: (ids: number[]) => void) => {
    const ipc = (window as unknown as { __TARSEL_IPC__: { invoke(c: string, a?: unknown): Promise<unknown> } })
      .__TARSEL_IPC__;
    (async () => {
      const ids: number[] = [];
      for (let i = 0; i < count; i++) {
        const pid = (await ipc.invoke("plugin:pty|spawn", spawn)) as number;
        ids.push(pid);
        if (withCalls) {
          ipc.invoke("plugin:pty|read", { pid }).catch(() => {});
          ipc.invoke("plugin:pty|exitstatus", { pid }).catch(() => {});
        }
      }
      done(ids);
    })().catch(() => done([]));
  }, n, { ...SPAWN, file, args }, park) as Promise<number[]>;
}

function killInPage(b: Browser, ids: number[]): Promise<void> {
  return b.executeAsync((list: number[], done: () => void) => {
    const ipc = (window as unknown as { __TARSEL_IPC__: { invoke(c: string, a?: unknown): Promise<unknown> } })
      .__TARSEL_IPC__;
    Promise.all(list.map((pid) => ipc.invoke("plugin:pty|kill", { pid }).catch(() => {}))).then(() => done());
  }, ids) as Promise<void>;
}

/** Round trip of a small command from the page, in ms. */
function versionMs(b: Browser): Promise<number> {
  return b.executeAsync((done: (ms: number) => void) => {
    const ipc = (window as unknown as { __TARSEL_IPC__: { invoke(c: string, a?: unknown): Promise<unknown> } })
      .__TARSEL_IPC__;
    const t = performance.now();
    ipc.invoke("plugin:app|version").then(() => done(performance.now() - t), () => done(NaN));
  }) as Promise<number>;
}

async function sessionsWithoutPanes(): Promise<void> {
  const app = await startApp();
  try {
    const b = app.browser;
    await b.setTimeout({ script: 300_000 });
    const [root] = app.pids();
    if (root === undefined) throw new Error("the application is not running");

    heading("Idle sessions, each with a read and an exit wait outstanding");
    row(["sessions", "blocking-pool threads", "all threads", "plugin:app|version"], [24, 14, 20]);
    for (const n of IDLE_COUNTS) {
      const ids = await spawnInPage(b, n, "cat", [], true);
      await sleep(1000);
      const names = threads(root);
      const blocking = names.filter((t) => t.startsWith("tarsel-block")).length;
      const ms = await versionMs(b);
      row([String(ids.length), String(blocking), String(names.length), `${fmt(ms, 1)} ms`], [24, 14, 20]);
      await killInPage(b, ids);
    }

    heading("Forty flooding sessions nobody reads (yes), then killed: the UI process's PSS");
    await sleep(1500);
    const before = pssMiB(root);
    const ids = await spawnInPage(b, 40, "yes", [], false);
    await sleep(3000);
    const held = pssMiB(root);
    await killInPage(b, ids);
    await sleep(1500);
    const after = pssMiB(root);
    row(["before", "holding output", "1.5 s after the kill"], [16, 22]);
    row([`${fmt(before, 0)} MiB`, `${fmt(held, 0)} MiB`, `${fmt(after, 0)} MiB`], [16, 22]);
  } finally {
    await app.close();
  }
}

async function fourFloodingPanes(): Promise<void> {
  const home = mkdtempSync(join(tmpdir(), "tarsel-pty-load-"));
  writeFileSync(join(home, ".zshrc"), "PS1='$ '\n");
  writeFileSync(join(home, ".bashrc"), "PS1='$ '\n");
  const work = join(home, "work");
  mkdirSync(work);
  // 10 MB of varied text lines, printed again and again.
  const line = (i: number) => `${String(i).padStart(8, "0")} alpha beta gamma delta render terminal buffer stream ümlaut → λ\n`;
  writeFileSync(join(work, "big.txt"), Array.from({ length: 100_000 }, (_, i) => line(i)).join(""));
  const app = await startApp([], { home });
  try {
    const b = app.browser;
    await b.execute((folder: string, cmd: string) => {
      const agent = { name: "flood", cliCommand: cmd };
      localStorage.setItem("tarsel.settings", JSON.stringify({
        lastTabs: [{ folder, layoutId: "quad", mode: "space", title: "flood",
          panes: Array.from({ length: 4 }, () => ({ kind: "terminal", cwd: folder, agent })) }],
        lastActiveTab: 0,
      }));
    }, work, `while :; do cat ${join(work, "big.txt")}; done`);
    await b.refresh();
    await waitFor("four terminals", async () => (await b.$$(".xterm-rows")).length === 4, 30000);
    const [root] = app.pids();
    if (root === undefined) throw new Error("the application is not running");
    const samples: number[] = [];
    const byProcess = new Map<string, number>();
    const end = Date.now() + FLOOD_SECONDS * 1000;
    while (Date.now() < end) {
      let total = 0;
      for (const p of appProcesses(root)) {
        const mib = pssMiB(p.pid);
        total += mib;
        byProcess.set(p.name, Math.max(byProcess.get(p.name) ?? 0, mib));
      }
      samples.push(total);
      await sleep(250);
    }
    heading(`Four panes printing a 10 MB file in a loop for ${FLOOD_SECONDS} s: PSS of the application`);
    row(["", "peak", "last"], [12, 12]);
    row(["whole application", `${fmt(Math.max(...samples), 0)} MiB`, `${fmt(samples[samples.length - 1], 0)} MiB`], [12, 12]);
    for (const [name, peak] of byProcess) row([`  ${name}`, `${fmt(peak, 0)} MiB`, ""], [12, 12]);
  } finally {
    await app.close();
    rmSync(home, { recursive: true, force: true });
  }
}

try {
  await sessionsWithoutPanes();
  await fourFloodingPanes();
} catch (error) {
  console.error(error instanceof Error ? error.message : error);
  process.exitCode = 1;
}
