import { describe, expect, it, vi } from "vitest";

import { PaneChannels } from "./paneChannels";

const channels = new PaneChannels();

describe("pane input channel", () => {
  it.each<[string, string]>([
    ["one\rtwo", "one two"],
    ["one\ntwo", "one two"],
    ["one\r\ntwo", "one two"],
    ["a\n\nb\r\n", "a  b "],
    ["no break", "no break"],
    ["\r", "\r"],
    ["\n", " "],
  ])("types %j as %j, submitting only on a lone CR", (text, typed) => {
    const handler = vi.fn();
    const off = channels.registerInput("pane-in", handler);
    expect(channels.inject("pane-in", text)).toBe(true);
    expect(handler.mock.calls).toEqual([[typed]]);
    off();
  });

  it("reaches every handler of the pane, and none after they unregister", () => {
    const first = vi.fn();
    const second = vi.fn();
    const other = vi.fn();
    const offs = [
      channels.registerInput("pane-a", first),
      channels.registerInput("pane-a", second),
      channels.registerInput("pane-b", other),
    ];
    expect(channels.inject("pane-a", "x")).toBe(true);
    expect([first.mock.calls, second.mock.calls, other.mock.calls]).toEqual([[["x"]], [["x"]], []]);
    for (const off of offs) off();
    offs[0]!(); // a second unregister is harmless
    expect(channels.inject("pane-a", "y")).toBe(false);
    expect(channels.inject("pane-unknown", "y")).toBe(false);
    expect(first).toHaveBeenCalledTimes(1);
  });

  it("still reports delivery when one handler throws", () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    const ok = vi.fn();
    const offs = [
      channels.registerInput("pane-t", () => {
        throw new Error("gone");
      }),
      channels.registerInput("pane-t", ok),
    ];
    expect(channels.inject("pane-t", "z")).toBe(true);
    expect(ok).toHaveBeenCalledWith("z");
    for (const off of offs) off();
  });
});

describe("pane focus channel", () => {
  it("focuses a mounted pane and reports an unmounted one", () => {
    const focus = vi.fn();
    const off = channels.registerFocus("pane-f", focus);
    expect(channels.focus("pane-f")).toBe(true);
    expect(focus).toHaveBeenCalledTimes(1);
    off();
    expect(channels.focus("pane-f")).toBe(false);
  });
});
