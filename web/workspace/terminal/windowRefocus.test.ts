// @vitest-environment happy-dom
import { afterEach, describe, expect, it, vi } from "vitest";

import { installFakeBridge } from "../../foundation/fakeBridge";
import { signalReady, WINDOW_REFOCUSED_EVENT } from "../../foundation/ipc";
import { PaneHub } from "./paneHub";
import { mayRefocus } from "./windowRefocus";

afterEach(() => {
  document.body.replaceChildren();
});

function element(html: string, selector: string): Element {
  document.body.innerHTML = html;
  return document.querySelector(selector)!;
}

describe("window refocus", () => {
  it.each<[string, () => Element | null, boolean]>([
    ["nothing focused", () => null, true],
    ["the page body", () => document.body, true],
    [
      "a terminal's input",
      () => element('<div class="xterm"><textarea></textarea></div>', "textarea"),
      true,
    ],
    ["a text field", () => element("<input>", "input"), false],
  ])("with %s moves the focus: %s", (_, focused, moves) => {
    expect(mayRefocus(focused(), document.body)).toBe(moves);
  });

  it("focuses the active pane at the next frame while a pane holds the listener", async () => {
    const fake = installFakeBridge();
    await signalReady();
    const hub = new PaneHub();
    const focus = vi.fn();
    const off = hub.channels.registerFocus("pane-r", focus);
    const release = hub.refocus.hold(() => "pane-r");
    const second = hub.refocus.hold(() => "pane-r");
    expect(fake.listenerCount(WINDOW_REFOCUSED_EVENT)).toBe(1);

    fake.emit(WINDOW_REFOCUSED_EVENT, null);
    await new Promise((done) => requestAnimationFrame(() => done(null)));
    await new Promise((done) => setTimeout(done, 20));
    expect(focus).toHaveBeenCalledTimes(1);
    expect(hub.forensics.dump().entries.at(-1)?.kind).toBe("window-refocused");

    release();
    release();
    expect(fake.listenerCount(WINDOW_REFOCUSED_EVENT)).toBe(1);
    second();
    expect(fake.listenerCount(WINDOW_REFOCUSED_EVENT)).toBe(0);
    off();
  });
});
