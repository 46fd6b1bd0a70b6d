// What an idle application costs: CPU of every process of one running instance (UI, web,
// network) over a quiet window after start-up, and their proportional memory (PSS). The
// instance shows the home view with its animated background. Expects DISPLAY and the
// rendering environment from bench/run; XVFB_PID, when set, adds the X server's share.
import { spawn } from "node:child_process";
import { mkdtempSync, readdirSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { parseArgs } from "node:util";
import { fmt, heading, row } from "./report.mts";

const { values } = parseArgs({
  options: {
    app: { type: "string" },
    seconds: { type: "string", default: "30" },
    settle: { type: "string", default: "5" },
  },
});
const APP = values.app!;
const WINDOW_S = Number(values.seconds);
const SETTLE_S = Number(values.settle);
const READY = /\[startup\] page ready after (\d+) ms/;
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

// Infrastructure of the measurement, not of the application (names are cut to 15 characters).
const NOT_THE_APP = new Set(["dbus-run-sessio", "dbus-daemon"]);

const home = mkdtempSync(join(tmpdir(), "tarsel-idle-"));
const child = spawn("dbus-run-session", ["--", APP], {
  env: { ...process.env, HOME: home }, stdio: ["ignore", "ignore", "pipe"], detached: true,
});
let log = "";
child.stderr!.on("data", (chunk: Buffer) => { log += chunk.toString(); });
try {
  for (let i = 0; !READY.test(log); i++) {
    if (i > 600) throw new Error(`no ready line within 30 s\n${log}`);
    await sleep(50);
  }
  await sleep(SETTLE_S * 1000);
  const xvfb = process.env.XVFB_PID ? Number(process.env.XVFB_PID) : null;
  const before = new Map(tree(child.pid!).map((p) => [p.pid, p.ticks]));
  const xBefore = xvfb ? readProc(xvfb)?.ticks ?? 0 : 0;
  const t0 = performance.now();
  await sleep(WINDOW_S * 1000);
  const seconds = (performance.now() - t0) / 1000;
  const after = tree(child.pid!).filter((p) => !NOT_THE_APP.has(p.name));
  const xAfter = xvfb ? readProc(xvfb)?.ticks ?? 0 : 0;

  heading(`Idle home view (${fmt(seconds, 0)} s after ${SETTLE_S} s of settling)`);
  row(["process", "CPU % of one core", "PSS MiB"], [20, 12]);
  let cpu = 0;
  let pss = 0;
  for (const p of after) {
    const used = (p.ticks - (before.get(p.pid) ?? p.ticks)) / TICKS_PER_S / seconds * 100;
    const mem = pssKiB(p.pid) / 1024;
    cpu += used;
    pss += mem;
    row([`${p.name} (${p.pid})`, fmt(used, 2), fmt(mem, 1)], [20, 12]);
  }
  row(["application, all processes", fmt(cpu, 2), fmt(pss, 1)], [20, 12]);
  if (xvfb) row(["X server (Xvfb), for reference", fmt((xAfter - xBefore) / TICKS_PER_S / seconds * 100, 2), ""], [20, 12]);
} finally {
  try { process.kill(-child.pid!, "SIGTERM"); } catch { /* gone */ }
  await sleep(500);
  try { process.kill(-child.pid!, "SIGKILL"); } catch { /* gone */ }
  rmSync(home, { recursive: true, force: true });
}
