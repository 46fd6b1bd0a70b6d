// The task board with 2 000 tasks across its five columns, in the real application against a
// real tarsel-platform: the frame rate while one card is dragged across the board, and a sync
// of the 2 000 unchanged tasks, timed inside the page from the sync button's click to the end
// of the pull, counting what it writes (requests other than GET to the service, writes of the
// task record to local storage). Expects a session bus (DBUS_SESSION_BUS_ADDRESS) and the
// rendering environment from bench/run.
import { mkdirSync, mkdtempSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { parseArgs } from "node:util";
import { type Browser, startApp, waitFor } from "../e2e/support/app.ts";
import { startPlatformService } from "../e2e/support/platformService.ts";
import { fmt, heading, median, quantile, row } from "./report.mts";

const { values } = parseArgs({ options: { runs: { type: "string", default: "5" } } });
const RUNS = Number(values.runs);
const TASKS = 2000;
const STATUSES = ["TODO", "IN_PROGRESS", "IN_REVIEW", "COMPLETE", "CANCELLED"];
const DRAG_MS = 2000;
const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));

const home = mkdtempSync(join(tmpdir(), "tarsel-tasks-"));
writeFileSync(join(home, ".zshrc"), "PS1='$ '\n");
writeFileSync(join(home, ".bashrc"), "PS1='$ '\n");
const work = join(home, "work");
mkdirSync(work);

const service = await startPlatformService();
const key = service.createUserWithKey("bench@example.test", 10);
const call = async (method: string, path: string, body?: unknown) => {
  const reply = await fetch(`${service.origin}${path}`, {
    method,
    headers: { Authorization: `Bearer ${key}`, "Content-Type": "application/json" },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  if (!reply.ok) throw new Error(`${method} ${path}: ${reply.status}`);
  return reply.json();
};
const project = (await call("POST", "/api/projects", { name: "Bench" })) as { id: string };
for (let i = 0; i < TASKS; i += 50) {
  await Promise.all(Array.from({ length: 50 }, (_, j) =>
    call("POST", `/api/projects/${project.id}/tasks`, {
      instructions: `Task ${i + j}: tidy module ${(i + j) % 97} and update its tests`,
      taskKnowledge: (i + j) % 3 === 0 ? "Background notes for the agent." : "",
      status: STATUSES[(i + j) % STATUSES.length],
    })));
}

/**
 * Drags the first Todo card across the board to the Cancelled column for DRAG_MS, one pointer
 * move per animation frame, and lets go above the columns so nothing changes. The pointer
 * events are dispatched in the page (the drag library reads nothing but them), because pointer
 * events that xdotool made did not reach the page under this script's X server. The page's work
 * per move (the library, React, layout and painting) is the same as under a real pointer.
 * Returns the frame rate and the longest gap between two frames while the card was lifted.
 */
async function drag(b: Browser): Promise<{ fps: number; worstMs: number }> {
  const frames = await b.executeAsync((ms: number, done: (frames: number[]) => void) => {
    const first = () => document.querySelector('section[data-status="todo"] .hv-task-card') as HTMLElement;
    const target = document.querySelector('section[data-status="cancelled"] .hv-task-cards')!.getBoundingClientRect();
    const start = first().getBoundingClientRect();
    const from = { x: start.left + start.width / 2, y: start.top + start.height / 2 };
    const to = { x: target.left + target.width / 2, y: target.top + 40 };
    const pointer = (type: string, x: number, y: number, on: EventTarget) =>
      on.dispatchEvent(new PointerEvent(type, {
        bubbles: true, cancelable: true, clientX: x, clientY: y, pointerId: 1, isPrimary: true, button: 0, buttons: 1,
      }));
    // The pointer comes over the card first, as a hand's would.
    pointer("pointerover", from.x, from.y, first());
    requestAnimationFrame(() => setTimeout(() => press(), 0));
    const press = () => {
      const card = first();
      pointer("pointerdown", from.x, from.y, card);
      pointer("pointermove", from.x + 10, from.y + 10, document);
      const times: number[] = [];
      let began = -1;
      const tick = (t: number) => {
        if (began < 0) began = t;
        times.push(t);
        const k = Math.min(1, (t - began) / ms);
        // A drag that never started measures nothing: report no frames.
        if (k > 0.5 && document.querySelector(".hv-task-card-lifted") === null) {
          pointer("pointerup", from.x, 5, document);
          done([]);
          return;
        }
        pointer("pointermove", from.x + (to.x - from.x) * k, from.y + 10 + (to.y - from.y) * k, document);
        if (k < 1) {
          requestAnimationFrame(tick);
          return;
        }
        pointer("pointermove", from.x, 5, document);
        pointer("pointerup", from.x, 5, document);
        done(times);
      };
      requestAnimationFrame(tick);
    };
  }, DRAG_MS);
  await waitFor("the card put down", () => b.execute(() => document.querySelector(".hv-task-card-lifted") === null));
  if (frames.length === 0) throw new Error("the card was never lifted");
  const span = frames[frames.length - 1]! - frames[0]!;
  const gaps = frames.slice(1).map((t, i) => t - frames[i]!);
  return { fps: ((frames.length - 1) * 1000) / span, worstMs: Math.max(...gaps) };
}

/** One sync through the board's button: its time in the page and the writes it made. */
async function sync(b: Browser): Promise<{ ms: number; serviceWrites: number; storageWrites: number }> {
  await b.execute(() => {
    const w = window as unknown as { __sync: { start: number; end?: number; service: number; storage: number } };
    const button = document.querySelector('button[aria-label="Sync with TarselMCP"]') as HTMLButtonElement;
    w.__sync = { start: 0, service: 0, storage: 0 };
    const fetchBefore = window.fetch;
    window.fetch = (input, init) => {
      if ((init?.method ?? "GET") !== "GET") w.__sync.service++;
      return fetchBefore(input, init);
    };
    const setItem = Storage.prototype.setItem;
    Storage.prototype.setItem = function (k: string, v: string) {
      if (k === "tarsel.tasks") w.__sync.storage++;
      return setItem.call(this, k, v);
    };
    const observer = new MutationObserver(() => {
      if (button.disabled) return;
      // Done: the pull is over; writes it started would have been sent by now.
      w.__sync.end = performance.now();
      observer.disconnect();
      window.fetch = fetchBefore;
      setTimeout(() => (Storage.prototype.setItem = setItem), 500);
    });
    observer.observe(button, { attributes: true, attributeFilter: ["disabled"] });
    w.__sync.start = performance.now();
    button.click();
  });
  const ms = await waitFor("the sync", () =>
    b.execute(() => {
      const s = (window as unknown as { __sync: { start: number; end?: number } }).__sync;
      return s.end !== undefined ? s.end - s.start : false;
    }), 30000);
  await sleep(600);
  const counts = await b.execute(() => (window as unknown as { __sync: { service: number; storage: number } }).__sync);
  return { ms, serviceWrites: counts.service, storageWrites: counts.storage };
}

process.env.TARSEL_PLATFORM_ORIGIN = service.origin;
const app = await startApp([work], { home });
try {
  const b = app.browser;
  await (await b.$(".xterm")).waitForExist({ timeout: 30000 });
  await (await b.$('button[aria-label="Settings"]')).click();
  await (await b.$("button=Platform Connection")).click();
  await (await b.$('input[placeholder="…or paste an API key"]')).setValue(key);
  await (await b.$("button=Use key")).click();
  await waitFor("the connection", async () =>
    (await (await b.$(".connection-dot")).getAttribute("title")) === "Connected to Tarsel");
  await b.keys("Escape");
  await (await (await b.$('[aria-label="Centre panel"]')).$("button*=Fleet")).click();
  // The Fleet shows the board as its Queue section.
  await b.execute(() =>
    ([...document.querySelectorAll('[role="tab"]')].find((t) => t.textContent?.includes("Queue")) as HTMLElement | undefined)
      ?.click());
  await (await b.$('button[title="Active platform project"]')).click();
  await (await b.$("button=Bench")).click();
  await waitFor("every card", async () =>
    (await b.execute(() => document.querySelectorAll(".hv-task-card").length)) === TASKS, 60000);

  const rates: number[] = [];
  const worst: number[] = [];
  const syncs: number[] = [];
  let serviceWrites = 0;
  let storageWrites = 0;
  for (let run = 0; run < RUNS; run++) {
    const d = await drag(b);
    rates.push(d.fps);
    worst.push(d.worstMs);
    const s = await sync(b);
    syncs.push(s.ms);
    serviceWrites += s.serviceWrites;
    storageWrites += s.storageWrites;
  }
  heading(`Task board (${fmt(TASKS, 0)} tasks in five columns, local tarsel-platform)`);
  row(["", "median", "p90", "worst", "samples"], [12, 12, 12, 10]);
  row(["drag: frames per second", fmt(median(rates), 1), fmt(quantile(rates, 0.1), 1), fmt(Math.min(...rates), 1),
    String(rates.length)], [12, 12, 12, 10]);
  row(["drag: longest frame ms", fmt(median(worst), 1), fmt(quantile(worst, 0.9), 1), fmt(Math.max(...worst), 1),
    String(worst.length)], [12, 12, 12, 10]);
  row(["sync of unchanged tasks ms", fmt(median(syncs), 1), fmt(quantile(syncs, 0.9), 1), fmt(Math.max(...syncs), 1),
    String(syncs.length)], [12, 12, 12, 10]);
  console.log(`  writes during ${syncs.length} syncs: ${serviceWrites} to the service, ${storageWrites} of the task record`);
  console.log("  (the p90 column of frames per second is the 10th percentile: the slow end)");
} finally {
  await app.close();
  service.stop();
}
