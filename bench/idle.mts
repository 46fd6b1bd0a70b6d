// What an idle application costs: CPU of every process of one running instance (UI, web,
// network) over a quiet window after start-up, and their proportional memory (PSS). Two
// scenes: the home view with its animated background, and a workspace of sixteen
// terminals with idle login shells (a saved session restored at start). Expects DISPLAY
// and the rendering environment from bench/run; XVFB_PID, when set, adds the X server's
// share.
import { mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { parseArgs } from "node:util";
import { startApp, waitFor } from "../e2e/support/app.ts";
import { fmt, heading, row } from "./report.mts";

const { values } = parseArgs({
  options: {
    seconds: { type: "string", default: "30" },
    // Longer than the caret's blink timeout (10 s): idle means nobody has typed for a while.
    settle: { type: "string", default: "12" },
  },
});
const WINDOW_S = Number(values.seconds);
const SETTLE_S = Number(values.settle);
const TICKS_PER_S = 100; // USER_HZ on Linux

function sleep(ms: number): Promise<void> {
  return new Promise((r) => setTimeout(r, ms));
}

interface Proc { pid: number; ppid: number; name: string; ticks: number }

function readProc(pid: number): Proc | null {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
    // The name is in parentheses and may itself hold spaces or parentheses.
    const close = stat.lastIndexOf(")");
    const name = stat.slice(stat.indexOf("(") + 1, close);
    const fields = stat.slice(close + 2).split(" ");
    return { pid, ppid: Number(fields[1]), name, ticks: Number(fields[11]) + Number(fields[12]) };
  } catch {
    return null;
  }
}

/** Every live process below `root`, itself included. */
function tree(root: number): Proc[] {
  const all = readdirSync("/proc").filter((d) => /^\d+$/.test(d)).map(Number)
    .map(readProc).filter((p): p is Proc => p !== null);
  const children = new Map<number, Proc[]>();
  for (const p of all) children.set(p.ppid, [...(children.get(p.ppid) ?? []), p]);
  const out: Proc[] = [];
  const stack = all.filter((p) => p.pid === root);
  while (stack.length > 0) {
    const p = stack.pop()!;
    out.push(p);
    stack.push(...(children.get(p.pid) ?? []));
  }
  return out;
}

function pssKiB(pid: number): number {
  try {
    const m = /^Pss:\s+(\d+) kB/m.exec(readFileSync(`/proc/${pid}/smaps_rollup`, "utf8"));
    return m ? Number(m[1]) : 0;
  } catch {
    return 0;
  }
}

interface Scene { name: string; panes: number }
const SCENES: Scene[] = [
  { name: "Idle home view", panes: 0 },
  { name: "Sixteen terminals with idle shells", panes: 16 },
];

async function measure(scene: Scene): Promise<void> {
  const home = mkdtempSync(join(tmpdir(), "tarsel-idle-"));
  writeFileSync(join(home, ".zshrc"), "PS1='$ '\n");
  writeFileSync(join(home, ".bashrc"), "PS1='$ '\n");
  const work = join(home, "work");
  mkdirSync(work);
  const app = await startApp([], { home });
  try {
    const b = app.browser;
    if (scene.panes > 0) {
      await b.execute((folder: string) => {
        localStorage.setItem("tarsel.settings", JSON.stringify({
          lastTabs: [{ folder, layoutId: "sixteen", mode: "space", title: "idle" }], lastActiveTab: 0,
        }));
      }, work);
      await b.refresh();
      await waitFor("sixteen prompts", async () => b.execute(() =>
        [...document.querySelectorAll(".xterm-rows")].filter((r) => r.textContent?.includes("$")).length === 16), 60000);
    } else {
      await (await b.$("h1=Tarsel")).waitForDisplayed();
    }
    // The pointer stays away, as it would on an unattended machine.
    await sleep(SETTLE_S * 1000);
    const [root] = app.pids();
    if (root === undefined) throw new Error("the application is not running");
    const xvfb = process.env.XVFB_PID ? Number(process.env.XVFB_PID) : null;
    const before = new Map(tree(root).map((p) => [p.pid, p.ticks]));
    const xBefore = xvfb ? readProc(xvfb)?.ticks ?? 0 : 0;
    const t0 = performance.now();
    await sleep(WINDOW_S * 1000);
    const seconds = (performance.now() - t0) / 1000;
    const after = tree(root);
    const xAfter = xvfb ? readProc(xvfb)?.ticks ?? 0 : 0;

    heading(`${scene.name} (${fmt(seconds, 0)} s after ${SETTLE_S} s of settling)`);
    row(["process", "CPU % of one core", "PSS MiB"], [20, 12]);
    const total = { app: [0, 0], shells: [0, 0] };
    for (const p of after) {
      const used = (p.ticks - (before.get(p.pid) ?? p.ticks)) / TICKS_PER_S / seconds * 100;
      const mem = pssKiB(p.pid) / 1024;
      const shell = p.name === "zsh" || p.name === "bash";
      const sum = shell ? total.shells : total.app;
      sum[0] += used;
      sum[1] += mem;
      if (!shell) row([`${p.name} (${p.pid})`, fmt(used, 2), fmt(mem, 1)], [20, 12]);
    }
    if (scene.panes > 0) row([`${scene.panes} login shells`, fmt(total.shells[0], 2), fmt(total.shells[1], 1)], [20, 12]);
    row(["application, all processes", fmt(total.app[0] + total.shells[0], 2), fmt(total.app[1] + total.shells[1], 1)], [20, 12]);
    if (xvfb) row(["X server (Xvfb), for reference", fmt((xAfter - xBefore) / TICKS_PER_S / seconds * 100, 2), ""], [20, 12]);
  } finally {
    await app.close();
    await waitFor("the application to exit", () => app.pids().length === 0, 15000).catch(() => {});
    rmSync(home, { recursive: true, force: true });
  }
}

for (const scene of SCENES) await measure(scene);
