// @vitest-environment happy-dom
import { cleanup, renderHook } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { registerEditorSave, useSettingsDialog } from "./frameSeams";
import { applyStoredZoom, pageZoom, ZOOM_STORAGE_KEY } from "./pageZoom";
import { useGlobalKeys } from "./useGlobalKeys";

const html = document.documentElement;

let terminal: HTMLTextAreaElement;
let terminalHeard: ReturnType<typeof vi.fn<(e: KeyboardEvent) => void>>;

/** Presses a key in a stand-in terminal, which listens the way a terminal does (bubbling). */
function press(key: string, mods: KeyboardEventInit = {}): KeyboardEvent {
  const event = new KeyboardEvent("keydown", { key, bubbles: true, cancelable: true, ...mods });
  terminal.dispatchEvent(event);
  return event;
}

beforeEach(() => {
  localStorage.clear();
  useSettingsDialog.setState({ open: false });
  terminal = document.body.appendChild(document.createElement("textarea"));
  terminalHeard = vi.fn();
  terminal.addEventListener("keydown", terminalHeard);
  applyStoredZoom();
  renderHook(() => useGlobalKeys());
});

afterEach(() => {
  cleanup();
  terminal.remove();
});

describe("global keys", () => {
  it.each<[string, KeyboardEventInit, boolean]>([
    ["F5", {}, false],
    ["r", { metaKey: true }, false],
    // The page never reloads, but Ctrl+R still reaches a shell's reverse history search.
    ["r", { ctrlKey: true }, true],
  ])("never reload on %s %j", (key, mods, terminalGetsIt) => {
    const event = press(key, mods);
    expect(event.defaultPrevented).toBe(true);
    expect(terminalHeard).toHaveBeenCalledTimes(terminalGetsIt ? 1 : 0);
  });

  it("leaves keys without a modifier to the terminal", () => {
    for (const key of ["r", "=", "0", ","]) {
      expect(press(key).defaultPrevented).toBe(false);
    }
    expect(terminalHeard).toHaveBeenCalledTimes(4);
    expect(pageZoom()).toBe(1);
  });

  it("zooms the document, stores every change and stops at the limits", () => {
    const steps: [string, KeyboardEventInit, number][] = [
      ["=", { ctrlKey: true }, 1.1],
      ["+", { metaKey: true, shiftKey: true }, 1.2],
      ["-", { ctrlKey: true }, 1.1],
      ["_", { metaKey: true, shiftKey: true }, 1],
      ["0", { ctrlKey: true }, 1],
    ];
    for (const [key, mods, zoom] of steps) {
      expect(press(key, mods).defaultPrevented).toBe(true);
      expect(html.style.getPropertyValue("zoom")).toBe(String(zoom));
      expect(localStorage.getItem(ZOOM_STORAGE_KEY)).toBe(String(zoom));
    }
    for (let i = 0; i < 12; i++) press("-", { ctrlKey: true });
    expect(pageZoom()).toBe(0.5);
    expect(terminalHeard).not.toHaveBeenCalled();
  });

  it("opens the settings dialog on modifier+comma", () => {
    press(",", { metaKey: true });
    expect(useSettingsDialog.getState().open).toBe(true);
    expect(terminalHeard).not.toHaveBeenCalled();
  });

  it("gives modifier+S to an open editor, else lets the terminal have it", () => {
    const unsaved = press("s", { ctrlKey: true });
    expect(unsaved.defaultPrevented).toBe(true);
    expect(terminalHeard).toHaveBeenCalledTimes(1);

    const save = vi.fn(() => true);
    const unregister = registerEditorSave(save);
    press("s", { metaKey: true });
    expect(save).toHaveBeenCalledTimes(1);
    expect(terminalHeard).toHaveBeenCalledTimes(1);
    unregister();
  });
});

describe("stored zoom at start", () => {
  it.each([
    ["abc", "1"],
    ["0", "1"],
    ["1.5", "1.5"],
    ["-3", "0.5"],
  ])("%j starts at zoom %s", (stored, zoom) => {
    localStorage.setItem(ZOOM_STORAGE_KEY, stored);
    applyStoredZoom();
    expect(html.style.getPropertyValue("zoom")).toBe(zoom);
  });
});
