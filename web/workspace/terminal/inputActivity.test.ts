import { describe, expect, it } from "vitest";

import { InputActivity, TYPING_WINDOW_MS } from "./inputActivity";

describe("input activity", () => {
  it("counts as typing from a key until the window has passed", () => {
    let now = 1000;
    const input = new InputActivity(() => now);
    expect(input.typing()).toBe(false);
    input.noteInput();
    now += TYPING_WINDOW_MS - 1;
    expect(input.typing()).toBe(true);
    now += 1;
    expect(input.typing()).toBe(false);
  });
});
