import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { CURSOR_BLINK_TIMEOUT_MS, CursorBlinkTimeout } from "./cursorBlink";

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe("cursor blink timeout", () => {
  it("blinks from a poke until the timeout after the last one, then stays on", () => {
    const seen: boolean[] = [];
    const blink = new CursorBlinkTimeout((on) => seen.push(on));
    blink.poke();
    vi.advanceTimersByTime(CURSOR_BLINK_TIMEOUT_MS - 1);
    blink.poke();
    vi.advanceTimersByTime(CURSOR_BLINK_TIMEOUT_MS - 1);
    expect(seen).toEqual([true]);
    vi.advanceTimersByTime(1);
    expect(seen).toEqual([true, false]);
    blink.poke();
    blink.dispose();
    vi.advanceTimersByTime(CURSOR_BLINK_TIMEOUT_MS);
    expect(seen).toEqual([true, false, true]);
  });
});
