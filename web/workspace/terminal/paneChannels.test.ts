import { describe, expect, it, vi } from "vitest";

import { focusPane, injectIntoPane, registerPaneFocus, registerPaneInput } from "./paneChannels";

describe("pane input channel", () => {
  it.each<[string, string]>([
    ["one\rtwo", "one two"],
    ["one\ntwo", "one two"],
    ["one\r\ntwo", "one two"],
    ["a\n\nb\r\n", "a  b "],
    ["no break", "no break"],
  ])("types %j as %j, never submitting", (text, typed) => {
    const handler = vi.fn();
    const off = registerPaneInput("pane-in", handler);
    expect(injectIntoPane("pane-in", text)).toBe(true);
    expect(handler.mock.calls).toEqual([[typed]]);
    off();
  });

  it("reaches every handler of the pane, and none after they unregister", () => {
    const first = vi.fn();
    const second = vi.fn();
    const other = vi.fn();
    const offs = [
      registerPaneInput("pane-a", first),
      registerPaneInput("pane-a", second),
      registerPaneInput("pane-b", other),
    ];
    expect(injectIntoPane("pane-a", "x")).toBe(true);
    expect([first.mock.calls, second.mock.calls, other.mock.calls]).toEqual([[["x"]], [["x"]], []]);
    for (const off of offs) off();
    offs[0]!(); // a second unregister is harmless
    expect(injectIntoPane("pane-a", "y")).toBe(false);
    expect(injectIntoPane("pane-unknown", "y")).toBe(false);
    expect(first).toHaveBeenCalledTimes(1);
  });

  it("still reports delivery when one handler throws", () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    const ok = vi.fn();
    const offs = [
      registerPaneInput("pane-t", () => {
        throw new Error("gone");
      }),
      registerPaneInput("pane-t", ok),
    ];
    expect(injectIntoPane("pane-t", "z")).toBe(true);
    expect(ok).toHaveBeenCalledWith("z");
    for (const off of offs) off();
  });
});

describe("pane focus channel", () => {
  it("focuses a mounted pane and reports an unmounted one", () => {
    const focus = vi.fn();
    const off = registerPaneFocus("pane-f", focus);
    expect(focusPane("pane-f")).toBe(true);
    expect(focus).toHaveBeenCalledTimes(1);
    off();
    expect(focusPane("pane-f")).toBe(false);
  });
});
