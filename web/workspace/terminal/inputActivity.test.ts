import { describe, expect, it } from "vitest";

import { ECHO_WAIT_MS, InputActivity, TYPING_WINDOW_MS } from "./inputActivity";

function clock() {
  const frames: (() => void)[] = [];
  const t = { now: 1000, frames, drawFrame: () => frames.splice(0).forEach((run) => run()) };
  return { t, input: new InputActivity(() => t.now, (run) => frames.push(run)) };
}

describe("input activity", () => {
  it("counts as typing from a key until the window has passed", () => {
    const { t, input } = clock();
    expect(input.typing()).toBe(false);
    input.noteInput();
    t.now += TYPING_WINDOW_MS - 1;
    expect(input.typing()).toBe(true);
    t.now += 1;
    expect(input.typing()).toBe(false);
  });

  it("awaits a key's echo until the frame after the focused pane wrote, or for a bounded time", () => {
    const { t, input } = clock();
    expect(input.awaitingEcho()).toBe(false);
    input.noteInput();
    input.noteEcho();
    expect(input.awaitingEcho()).toBe(true);
    // Another key before that frame: its own echo is still to come.
    t.now += 5;
    input.noteInput();
    t.drawFrame();
    expect(input.awaitingEcho()).toBe(true);
    input.noteEcho();
    t.drawFrame();
    expect(input.awaitingEcho()).toBe(false);

    input.noteInput();
    t.now += ECHO_WAIT_MS;
    expect(input.awaitingEcho()).toBe(false);
  });
});
