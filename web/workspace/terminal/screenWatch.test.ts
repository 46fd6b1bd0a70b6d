import { afterEach, beforeEach, expect, it, vi } from "vitest";

import type { ScreenReading } from "../blocks/screenAttention";
import { SCREEN_LOOK_MS, ScreenWatch } from "./screenWatch";

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

function watch(rows: string[]) {
  const reads: number[] = [];
  const readings: ScreenReading[] = [];
  const screen = {
    rows: rows.length,
    buffer: {
      active: {
        viewportY: 0,
        getLine: (y: number) => {
          reads.push(y);
          return { translateToString: () => rows[y] ?? "" };
        },
      },
    },
  };
  const subject = new ScreenWatch({
    screen,
    agent: true,
    report: (reading) => readings.push(reading),
    later: (ms, run) => setTimeout(run, ms),
    afterDrawn: (run) => run(),
  });
  return { subject, reads, readings, rows };
}

it("looks only after output, at most once an interval, at the visible rows only", () => {
  const { subject, reads, readings } = watch(["Do you trust the files in this folder?", "> 1. Yes"]);
  vi.advanceTimersByTime(5 * SCREEN_LOOK_MS);
  expect(readings).toEqual([]);
  for (let i = 0; i < 50; i++) subject.changed();
  vi.advanceTimersByTime(SCREEN_LOOK_MS);
  expect(reads).toEqual([0, 1]);
  expect(readings.map((r) => r.questions.length > 0)).toEqual([true]);
  subject.titleChanged("◇  Ready (proj)");
  vi.advanceTimersByTime(SCREEN_LOOK_MS);
  expect(readings).toHaveLength(2);
});

it("hears the title: an agent at rest is idle", () => {
  const { subject, readings } = watch(["", ""]);
  subject.titleChanged("✳ Claude Code");
  vi.advanceTimersByTime(SCREEN_LOOK_MS);
  expect(readings).toEqual([{ questions: [], agentIdle: true }]);
});
