// @vitest-environment happy-dom
import { afterEach, expect, it, vi } from "vitest";

import { startMotionTracking } from "./motion";

afterEach(() => vi.useRealTimers());

it("is active at start and after input, idle once input stops, and cleans up", () => {
  vi.useFakeTimers();
  const root = document.documentElement;
  const stop = startMotionTracking(root, window, 1000);
  expect(root.dataset.motion).toBe("active");
  vi.advanceTimersByTime(1000);
  expect(root.dataset.motion).toBeUndefined();

  window.dispatchEvent(new Event("pointermove"));
  vi.advanceTimersByTime(900);
  window.dispatchEvent(new Event("keydown"));
  vi.advanceTimersByTime(900);
  expect(root.dataset.motion).toBe("active");
  vi.advanceTimersByTime(100);
  expect(root.dataset.motion).toBeUndefined();

  stop();
  window.dispatchEvent(new Event("pointermove"));
  expect(root.dataset.motion).toBeUndefined();
  expect(vi.getTimerCount()).toBe(0);
});
