// @vitest-environment happy-dom
import { describe, expect, it } from "vitest";

import {
  describeElement,
  type ForensicsEntry,
  Forensics,
  ForensicsRing,
  keyEvent,
} from "./forensics";

const noMods = { altKey: false, ctrlKey: false, metaKey: false, shiftKey: false };
const forensics = new Forensics();
const newest = (n: number): ForensicsEntry[] => forensics.dump().entries.slice(-n);

describe("forensics ring", () => {
  it("keeps the newest 200 entries in order", () => {
    const ring = new ForensicsRing();
    for (let t = 0; t < 250; t++) ring.push({ kind: "window-focus", t });
    const kept = ring.entries().map((e) => e.t);
    expect(kept).toHaveLength(200);
    expect([kept[0], kept[199]]).toEqual([50, 249]);
  });
});

describe("what an event records", () => {
  it.each<[string, Partial<KeyboardEventInit>, string]>([
    ["a", {}, "•"],
    ["Enter", {}, "Enter"],
    ["ArrowUp", { shiftKey: true }, "ArrowUp"],
    ["é", {}, "•"],
    ["😀", {}, "•"],
  ])("key %j is recorded as %j", (key, mods, recorded) => {
    const event = keyEvent({ ...noMods, ...mods, key } as KeyboardEvent);
    expect(event).toEqual({
      kind: "key",
      key: recorded,
      mods: { alt: false, ctrl: false, meta: false, shift: mods.shiftKey === true },
    });
  });

  it("describes an element by tag and class, cut to 80 characters", () => {
    const el = document.createElement("textarea");
    el.className = "xterm-helper-textarea " + "x".repeat(100);
    expect(describeElement(el)).toHaveLength(80);
    expect(describeElement(el).startsWith("textarea.xterm-helper-textarea x")).toBe(true);
    expect(describeElement(document.createElement("div"))).toBe("div");
    expect(describeElement(null)).toBe("(none)");
  });

  it("keeps only terminal read and write failures of the log, cut to 300 characters", () => {
    forensics.noteLoggedMessage("[TERM] Reading error: " + "e".repeat(400));
    forensics.noteLoggedMessage("[TERM] Resize error: nope");
    forensics.noteLoggedMessage("[TERM] Writing error: Pty already killed");
    const logged = newest(2).map((e) => (e.kind === "log" ? e.message : e.kind));
    expect(logged.map((m) => m.length)).toEqual([300, 40]);
    expect(logged[1]).toBe("[TERM] Writing error: Pty already killed");
  });
});

describe("dump", () => {
  it("records page input and reports the live counters of mounted panes", () => {
    forensics.install();
    forensics.install();
    const counters = { keysSent: 0, bytesReceived: 0 };
    const off = forensics.registerPaneCounters("pane-1", counters);
    counters.keysSent = 3;
    counters.bytesReceived = 4096;

    window.dispatchEvent(new KeyboardEvent("keydown", { key: "Tab", ctrlKey: true }));
    window.dispatchEvent(new MouseEvent("mousedown", { button: 2, ctrlKey: true }));
    const input = document.body.appendChild(document.createElement("input"));
    input.className = "hv-field";
    input.focus();
    window.dispatchEvent(new Event("blur"));

    const dump = window.__inputForensics!.dump();
    expect(dump.panes).toEqual({ "pane-1": { keysSent: 3, bytesReceived: 4096 } });
    expect(dump.entries.slice(-4).map(({ t: _, ...rest }) => rest)).toEqual([
      { kind: "key", key: "Tab", mods: { alt: false, ctrl: true, meta: false, shift: false } },
      {
        kind: "mouse",
        button: 2,
        mods: { alt: false, ctrl: true, meta: false, shift: false },
        controlState: true,
      },
      { kind: "focus", element: "input.hv-field", documentHasFocus: expect.any(Boolean) },
      { kind: "window-blur" },
    ]);
    off();
    expect(forensics.dump().panes).toEqual({});
  });
});
