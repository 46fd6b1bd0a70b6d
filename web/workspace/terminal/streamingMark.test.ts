import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { StreamingMark } from "./streamingMark";

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe("streaming mark", () => {
  it("marks the page only at flood rate, and clears the mark a second after it stops", async () => {
    const root = { dataset: {} as DOMStringMap };
    const mark = new StreamingMark({ root, now: () => Date.now() });
    // A prompt and an echo every 100 ms: never a flood.
    for (let i = 0; i < 20; i++) {
      mark.output(200);
      await vi.advanceTimersByTimeAsync(100);
    }
    expect("streaming" in root.dataset).toBe(false);

    for (let i = 0; i < 10; i++) {
      mark.output(32 * 1024);
      await vi.advanceTimersByTimeAsync(100);
    }
    expect("streaming" in root.dataset).toBe(true);
    await vi.advanceTimersByTimeAsync(900);
    expect("streaming" in root.dataset).toBe(false);
    expect(mark.streaming).toBe(false);
  });
});
