import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { joinChunks, OutputPacer, type OutputPriority } from "./outputPacing";

const KiB = 1024;
const bytesOf = (n: number, fill = 0x61) => new Uint8Array(n).fill(fill);

/** A terminal that records writes and holds their callbacks until `ack`. */
function setup(priority: OutputPriority, typing = true) {
  const echo = { awaiting: false, noted: 0 };
  const writes: (string | Uint8Array)[] = [];
  const callbacks: (() => void)[] = [];
  const reading: string[] = [];
  const caps: (number | null)[] = [];
  let current = priority;
  const pacer = new OutputPacer(
    {
      write: (data, callback) => {
        writes.push(data);
        if (callback) callbacks.push(callback);
      },
    },
    {
      pauseReading: () => reading.push("pause"),
      resumeReading: () => reading.push("resume"),
      setReadCap: (bytes) => caps.push(bytes),
    },
    () => current,
    { typing: () => typing, awaitingEcho: () => echo.awaiting, noteEcho: () => echo.noted++ },
  );
  return {
    pacer,
    writes,
    reading,
    caps,
    ack: () => {
      for (const callback of callbacks.splice(0)) callback();
    },
    become: (next: OutputPriority) => (current = next),
    echo,
  };
}

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe("output pacing", () => {
  it.each<[OutputPriority, boolean, number]>([
    ["focused", true, 0],
    ["background", false, 50],
    ["background", true, 200],
    ["hidden", false, 1000],
    ["hidden", true, 1000],
  ])("a %s pane's output (user typing elsewhere: %s) is written after %i ms, in one piece", async (priority, typing, ms) => {
    const t = setup(priority, typing);
    t.pacer.show(new Uint8Array([0x61]));
    t.pacer.show(new Uint8Array([0x62, 0x63]));
    if (ms > 0) {
      await vi.advanceTimersByTimeAsync(ms - 1);
      expect(t.writes).toEqual([]);
      await vi.advanceTimersByTimeAsync(1);
    }
    const written = t.writes.map((w) => new TextDecoder().decode(w as Uint8Array));
    expect(written).toEqual(ms > 0 ? ["abc"] : ["a", "bc"]);
  });

  it("holds a batch that falls due while a key's echo is on its way, and tells when the focused pane writes", async () => {
    const waiting = setup("background");
    waiting.pacer.show("flood");
    waiting.echo.awaiting = true;
    await vi.advanceTimersByTimeAsync(300);
    expect(waiting.writes).toEqual([]);
    waiting.echo.awaiting = false;
    await vi.advanceTimersByTimeAsync(10);
    expect(waiting.writes).toEqual(["flood"]);

    // Keys faster than their echoes: the batch waits no longer than the bound.
    const starved = setup("background");
    starved.pacer.show("flood");
    starved.echo.awaiting = true;
    await vi.advanceTimersByTimeAsync(200 + 100 + 8);
    expect(starved.writes).toEqual(["flood"]);

    const focused = setup("focused");
    focused.pacer.show("echo");
    expect([focused.writes, focused.echo.noted]).toEqual([["echo"], 1]);
  });

  it("writes what a pane held at once, in order, when it comes into focus", () => {
    const t = setup("hidden");
    t.pacer.show("one ");
    t.become("focused");
    t.pacer.show("two");
    expect(t.writes).toEqual(["one ", "two"]);
  });

  it("pauses reading a pane over 1 MiB behind and resumes it at 256 KiB", () => {
    const t = setup("focused");
    for (let i = 0; i < 8; i++) t.pacer.show(bytesOf(128 * KiB));
    expect(t.reading).toEqual([]);
    t.pacer.show(bytesOf(128 * KiB));
    expect(t.reading).toEqual(["pause"]);
    t.ack();
    expect(t.reading).toEqual(["pause", "resume"]);
  });

  it.each<[OutputPriority, number, number]>([
    ["background", 200, 64 * KiB],
    ["hidden", 1000, 256 * KiB],
  ])("a %s pane reads once per batch: the next read waits %i ms for the batch, %i bytes at most", async (priority, ms, cap) => {
    const t = setup(priority);
    t.pacer.show("one");
    expect(t.reading).toEqual(["pause"]);
    expect(t.caps).toEqual([cap]);
    await vi.advanceTimersByTimeAsync(ms);
    expect(t.reading).toEqual(["pause", "resume"]);
    // A batch over the backlog limit keeps reading paused until the terminal has caught up.
    t.pacer.show(bytesOf(2048 * KiB));
    await vi.advanceTimersByTimeAsync(ms);
    expect(t.reading).toEqual(["pause", "resume", "pause"]);
    t.ack();
    expect(t.reading).toEqual(["pause", "resume", "pause", "resume"]);
  });

  it("lets a pane that is not focused read freely while nobody types", async () => {
    const t = setup("background", false);
    t.pacer.show("one");
    t.pacer.show("two");
    expect([t.reading, t.caps]).toEqual([[], [null, null]]);
    await vi.advanceTimersByTimeAsync(50);
    expect(t.writes).toEqual(["one", "two"]);
  });

  it("reads again at once when a waiting pane comes into focus", () => {
    const t = setup("hidden");
    t.pacer.show("held");
    t.become("focused");
    t.pacer.flush();
    expect(t.writes).toEqual(["held"]);
    expect(t.reading).toEqual(["pause", "resume"]);
    t.pacer.show("now");
    expect(t.caps).toEqual([256 * KiB, null]);
  });

  it("writes nothing after dispose", async () => {
    const t = setup("background");
    t.pacer.show("late");
    t.pacer.dispose();
    t.pacer.flush();
    await vi.advanceTimersByTimeAsync(1000);
    expect(t.writes).toEqual([]);
  });

  it("joins runs of byte chunks and keeps text chunks in their place", () => {
    const joined = joinChunks([bytesOf(1, 0x61), bytesOf(2, 0x62), "x", bytesOf(1, 0x63)]);
    expect(joined.map((c) => (typeof c === "string" ? c : [...c]))).toEqual([
      [0x61, 0x62, 0x62],
      "x",
      [0x63],
    ]);
  });
});
