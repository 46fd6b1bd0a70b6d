// Start-up time of the application against a bare WebKit window. Every start gets its own
// session bus (the application is single-instance on it) and is ended once it reports ready.
// Expects DISPLAY and the rendering environment from bench/run.
import { spawn } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { parseArgs } from "node:util";
import { fmt, heading, median, row } from "./report.mts";

const { values } = parseArgs({
  options: {
    runs: { type: "string", default: "7" },
    app: { type: "string" },
    bare: { type: "string" },
  },
});
const runs = Number(values.runs);
if (!Number.isInteger(runs) || runs < 1) throw new Error(`--runs wants a positive whole number, got ${values.runs}`);
const APP = values.app!;
const BARE = values.bare!;
const READY = /\[startup\] page ready after (\d+) ms/;
const START_TIMEOUT_MS = 30_000;

interface Sample { wall: number; inner: number }

function sleep(ms: number): Promise<void> {
  return new Promise((r) => setTimeout(r, ms));
}

function groupAlive(pgid: number): boolean {
  try {
    process.kill(-pgid, 0);
    return true;
  } catch {
    return false;
  }
}

/** Ends the process group this start made (bus, program, and what they spawned in it). */
async function endGroup(pgid: number): Promise<void> {
  try { process.kill(-pgid, "SIGTERM"); } catch { return; }
  for (let i = 0; i < 100 && groupAlive(pgid); i++) await sleep(50);
  if (groupAlive(pgid)) try { process.kill(-pgid, "SIGKILL"); } catch { /* already gone */ }
  for (let i = 0; i < 40 && groupAlive(pgid); i++) await sleep(50);
}

/** Spawns `binary` in its own session bus with `home`; resolves at its ready line. */
async function startOnce(binary: string, home: string): Promise<Sample> {
  const env = { ...process.env, HOME: home };
  const t0 = performance.now();
  const child = spawn("dbus-run-session", ["--", binary], {
    env, stdio: ["ignore", "ignore", "pipe"], detached: true,
  });
  const pgid = child.pid!;
  let log = "";
  try {
    return await new Promise<Sample>((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error(`no ready line within ${START_TIMEOUT_MS} ms`)), START_TIMEOUT_MS);
      child.stderr!.on("data", (chunk: Buffer) => {
        const wall = performance.now() - t0;
        log += chunk.toString();
        const m = READY.exec(log);
        if (m) {
          clearTimeout(timer);
          resolve({ wall, inner: Number(m[1]) });
        }
      });
      child.once("exit", (code, signal) => {
        clearTimeout(timer);
        reject(new Error(`exited (${code ?? signal}) before it was ready`));
      });
    });
  } catch (error) {
    throw new Error(`${binary}: ${String(error)}\n--- its stderr ---\n${log}`);
  } finally {
    await endGroup(pgid);
  }
}

interface Subject { name: string; binary: string; home: () => { dir: string; fresh: boolean } }

const base = mkdtempSync(join(tmpdir(), "tarsel-startup-"));
const freshHome = () => ({ dir: mkdtempSync(join(base, "home-")), fresh: true });
const warmDir = mkdtempSync(join(base, "warm-home-"));

const subjects: Subject[] = [
  { name: "bare_window", binary: BARE, home: freshHome },
  { name: "tarsel, fresh HOME", binary: APP, home: freshHome },
  { name: "tarsel, reused HOME", binary: APP, home: () => ({ dir: warmDir, fresh: false }) },
];
const samples = new Map<Subject, Sample[]>(subjects.map((s) => [s, []]));

async function measure(subject: Subject): Promise<Sample> {
  const home = subject.home();
  try {
    return await startOnce(subject.binary, home.dir);
  } finally {
    if (home.fresh) rmSync(home.dir, { recursive: true, force: true });
  }
}

try {
  // One unmeasured start each: loads binaries and libraries into the page cache and fills
  // the reused HOME, so the first measured program is not penalised.
  for (const subject of subjects) await measure(subject);
  for (let round = 0; round < runs; round++) {
    // Rotate the order so no program always runs right after the same one.
    for (let k = 0; k < subjects.length; k++) {
      const subject = subjects[(round + k) % subjects.length];
      const sample = await measure(subject);
      samples.get(subject)!.push(sample);
      process.stderr.write(`[bench] start-up ${round + 1}/${runs} ${subject.name}: ` +
        `${fmt(sample.wall, 0)} ms wall, ${sample.inner} ms in-process\n`);
    }
  }
} finally {
  rmSync(base, { recursive: true, force: true });
}

const spread = (xs: number[]) => `${fmt(median(xs), 0)} ms  [${fmt(Math.min(...xs), 0)}–${fmt(Math.max(...xs), 0)}]`;
heading(`Start-up: ${runs} runs each, median [min–max]`);
console.log("  wall: from spawn to the ready line on stderr, including dbus-run-session's bus start");
console.log("  in-process: the program's own figure, steady clock from its start to the page's first script message");
console.log();
row(["", "wall", "in-process"], [24, 26]);
for (const subject of subjects) {
  const xs = samples.get(subject)!;
  row([subject.name, spread(xs.map((s) => s.wall)), spread(xs.map((s) => s.inner))], [24, 26]);
}
console.log();
const bare = samples.get(subjects[0])!;
for (const subject of subjects.slice(1)) {
  const xs = samples.get(subject)!;
  const wall = median(xs.map((s) => s.wall)) / median(bare.map((s) => s.wall));
  const inner = median(xs.map((s) => s.inner)) / median(bare.map((s) => s.inner));
  console.log(`  ratio ${subject.name} / bare_window (medians): wall ${fmt(wall, 2)}×, in-process ${fmt(inner, 2)}×  (goal ≤ 1.2)`);
}
