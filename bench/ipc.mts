// Speed of the page ↔ core bridge, measured inside the real page under WebDriver: each
// measurement runs in one executeAsync and is timed with the page's performance.now(), so the
// WebDriver round trip is not part of the figures. Expects a session bus (DBUS_SESSION_BUS_ADDRESS).
import { startApp } from "../e2e/support/app.ts";
import { fmt, heading, row } from "./report.mts";

// Installed into the page once. Plain JavaScript text, so no transpiler helper ends up in it.
const HARNESS = String.raw`
window.__tarselBench = (() => {
  const ipc = window.__TARSEL_IPC__;
  const describe = (v) => {
    if (v instanceof Uint8Array) return "Uint8Array of " + v.length;
    if (Array.isArray(v)) return "array of " + v.length;
    if (v !== null && typeof v === "object") return Object.prototype.toString.call(v).slice(8, -1) + " with " + Object.keys(v).length + " keys";
    return v === null ? "null" : typeof v;
  };
  const argsOf = (spec) => {
    const args = Object.assign({}, spec.args);
    if (spec.payload) args.data = new Uint8Array(spec.payload).fill(0x5a);
    return args;
  };
  // Sequential calls: up to spec.calls, or fewer once spec.budgetMs has passed (at least 3).
  const sequential = async (spec) => {
    const args = argsOf(spec);
    let reply;
    try {
      const warmEnd = performance.now() + spec.budgetMs / 4;
      for (let i = 0; i < 20 && (i < 1 || performance.now() < warmEnd); i++) reply = await ipc.invoke(spec.cmd, args);
      const t0 = performance.now();
      let calls = 0;
      while (calls < spec.calls) {
        reply = await ipc.invoke(spec.cmd, args);
        calls++;
        if (calls >= 3 && performance.now() - t0 > spec.budgetMs) break;
      }
      return { calls, ms: performance.now() - t0, reply: describe(reply) };
    } catch (e) {
      return { failure: String(e) };
    }
  };
  // spec.loops concurrent loops of bench_bytes for spec.ms, with one bench_ping loop beside them.
  const concurrent = async (spec) => {
    try {
      const end = performance.now() + spec.ms;
      let calls = 0, pings = 0, reply;
      const bytesLoop = async () => {
        while (performance.now() < end) { reply = await ipc.invoke("bench_bytes", { size: spec.size }); calls++; }
      };
      const pingLoop = async () => {
        const t0 = performance.now();
        while (performance.now() < end) { await ipc.invoke("bench_ping", {}); pings++; }
        return performance.now() - t0;
      };
      const t0 = performance.now();
      const loops = [pingLoop()];
      for (let i = 0; i < spec.loops; i++) loops.push(bytesLoop());
      const [pingMs] = await Promise.all(loops);
      return { ms: performance.now() - t0, calls, pings, pingMs, reply: describe(reply) };
    } catch (e) {
      return { failure: String(e) };
    }
  };
  const tick = () => {
    const start = performance.now();
    let t = start;
    while (t === start) t = performance.now();
    return t - start;
  };
  return { sequential, concurrent, tick };
})();`;

interface Sequential { calls: number; ms: number; reply: string; failure?: string }
interface Concurrent { ms: number; calls: number; pings: number; pingMs: number; reply: string; failure?: string }
interface Spec { label: string; cmd: string; args?: Record<string, unknown>; payload?: number; calls: number;
  bytes?: number; expect: string }

const KiB = 1024;
const MiB = 1024 * KiB;
const BUDGET_MS = 4000;

const specs: Spec[] = [
  { label: "bench_ping", cmd: "bench_ping", calls: 2000, expect: "null" },
  { label: "plugin:app|version", cmd: "plugin:app|version", calls: 2000, expect: "string" },
  { label: "bench_echo 4 KiB", cmd: "bench_echo", payload: 4 * KiB, calls: 1000, bytes: 4 * KiB, expect: `Uint8Array of ${4 * KiB}` },
  { label: "bench_echo 64 KiB", cmd: "bench_echo", payload: 64 * KiB, calls: 300, bytes: 64 * KiB, expect: `Uint8Array of ${64 * KiB}` },
  { label: "bench_bytes 4 KiB", cmd: "bench_bytes", args: { size: 4 * KiB }, calls: 1000, bytes: 4 * KiB, expect: `Uint8Array of ${4 * KiB}` },
  { label: "bench_bytes 64 KiB", cmd: "bench_bytes", args: { size: 64 * KiB }, calls: 300, bytes: 64 * KiB, expect: `Uint8Array of ${64 * KiB}` },
  { label: "bench_bytes 1 MiB", cmd: "bench_bytes", args: { size: MiB }, calls: 40, bytes: MiB, expect: `Uint8Array of ${MiB}` },
  { label: "bench_numbers 4096", cmd: "bench_numbers", args: { size: 4096 }, calls: 300, expect: "array of 4096" },
];

const perCall = (ms: number, calls: number) => {
  const us = (ms / calls) * 1000;
  return us >= 10_000 ? `${fmt(us / 1000, 1)} ms/call` : `${fmt(us, 0)} µs/call`;
};
const rate = (bytes: number, ms: number) => `${fmt(bytes / MiB / (ms / 1000), 1)} MiB/s`;

const app = await startApp();
try {
  const { browser } = app;
  await browser.setTimeout({ script: 120_000 });
  await browser.execute(HARNESS);
  const tick = await browser.execute("return window.__tarselBench.tick()") as number;

  const results = new Map<string, Sequential>();
  for (const spec of specs) {
    process.stderr.write(`[bench] ipc ${spec.label}\n`);
    const result = await browser.executeAsync(
      "window.__tarselBench.sequential(arguments[0]).then(arguments[arguments.length - 1])",
      { cmd: spec.cmd, args: spec.args ?? {}, payload: spec.payload, calls: spec.calls, budgetMs: BUDGET_MS },
    ) as Sequential;
    results.set(spec.label, result);
  }
  process.stderr.write("[bench] ipc concurrent loops\n");
  const LOOPS = 16;
  const loaded = await browser.executeAsync(
    "window.__tarselBench.concurrent(arguments[0]).then(arguments[arguments.length - 1])",
    { loops: LOOPS, size: 4 * KiB, ms: 3000 },
  ) as Concurrent;

  heading("Bridge: sequential calls from the page (page → core → page)");
  console.log(`  timed inside the page with performance.now() (its clock ticks in ${fmt(tick, 3)} ms steps),`);
  console.log(`  so latency is the mean over the run; each case stops early after ${BUDGET_MS / 1000} s`);
  console.log();
  row(["", "calls", "rate", "latency", "throughput"], [8, 18, 16, 16]);
  for (const spec of specs) {
    const r = results.get(spec.label)!;
    if (r.failure !== undefined) {
      console.log(`  ${spec.label.padEnd(24)}failed: ${r.failure}`);
      continue;
    }
    const callsPerSecond = r.calls / (r.ms / 1000);
    row([spec.label, String(r.calls), `${fmt(callsPerSecond, callsPerSecond < 10 ? 2 : 0)} calls/s`, perCall(r.ms, r.calls),
      spec.bytes ? rate(spec.bytes * r.calls, r.ms) : ""], [8, 18, 16, 16]);
    if (r.reply !== spec.expect) console.log(`      note: the reply arrived as ${r.reply}, not as ${spec.expect}`);
  }
  console.log("  throughput counts payload bytes once; an echoed byte crosses the bridge both ways");

  const bytes4k = results.get("bench_bytes 4 KiB")!;
  const numbers = results.get("bench_numbers 4096")!;
  console.log();
  if (bytes4k.failure === undefined && numbers.failure === undefined) {
    const ratio = (numbers.ms / numbers.calls) / (bytes4k.ms / bytes4k.calls);
    const verdict = ratio >= 1 ? `${fmt(ratio, 2)}× faster` : `${fmt(1 / ratio, 1)}× slower`;
    console.log(`  4 KiB byte reply vs 4096-number JSON array reply: the byte reply is ${verdict} (goal: ≥ 4× faster)`);
  } else {
    console.log("  4 KiB byte reply vs 4096-number JSON array reply: not available (a case failed)");
  }

  heading(`Bridge under load: ${LOOPS} concurrent loops of bench_bytes 4 KiB for 3 s, one bench_ping loop beside them`);
  if (loaded.failure !== undefined) {
    console.log(`  failed: ${loaded.failure}`);
  } else {
    const ping = results.get("bench_ping")!;
    console.log(`  aggregate: ${rate(loaded.calls * 4 * KiB, loaded.ms)} (${loaded.calls} calls, ${fmt(loaded.calls / (loaded.ms / 1000), 0)} calls/s)`);
    console.log(`  bench_ping meanwhile: ${perCall(loaded.pingMs, Math.max(1, loaded.pings))} over ${loaded.pings} calls` +
      (ping.failure === undefined ? ` (idle: ${perCall(ping.ms, ping.calls)})` : ""));
    if (loaded.reply !== `Uint8Array of ${4 * KiB}`) console.log(`      note: the reply arrived as ${loaded.reply}, not as Uint8Array of ${4 * KiB}`);
  }
} finally {
  await app.close();
}
