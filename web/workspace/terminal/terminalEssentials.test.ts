import { describe, expect, it, vi } from "vitest";

import { THEMES } from "../../foundation/themes";
import { contrastRatio } from "../../foundation/themeContrast";
import { findColours, TerminalEssentials } from "./terminalEssentials";
import { terminalKeyAction, type TerminalKeyPress } from "./terminalKeys";

const press = (key: string, mods: Partial<TerminalKeyPress> = {}): TerminalKeyPress => ({
  type: "keydown",
  key,
  ctrlKey: false,
  shiftKey: false,
  altKey: false,
  metaKey: false,
  ...mods,
});

describe("terminalKeyAction", () => {
  it.each([
    ["Ctrl+Shift+C", press("C", { ctrlKey: true, shiftKey: true }), false, "copy"],
    ["Ctrl+Shift+V", press("V", { ctrlKey: true, shiftKey: true }), false, "paste"],
    ["Ctrl+Shift+F", press("F", { ctrlKey: true, shiftKey: true }), false, "find"],
    ["Ctrl+Insert", press("Insert", { ctrlKey: true }), false, "copy"],
    ["Shift+Insert", press("Insert", { shiftKey: true }), false, "paste"],
    ["Ctrl+C over a selection", press("c", { ctrlKey: true }), true, "copy"],
    ["Ctrl+C without a selection is the interrupt", press("c", { ctrlKey: true }), false, null],
    ["Ctrl+V is the shell's literal-next", press("v", { ctrlKey: true }), true, null],
    ["Insert alone", press("Insert"), false, null],
    ["Ctrl+Shift+Insert", press("Insert", { ctrlKey: true, shiftKey: true }), false, null],
    ["AltGr (Ctrl+Alt) characters", press("C", { ctrlKey: true, altKey: true, shiftKey: true }), true, null],
    ["plain letters", press("c"), true, null],
  ] as const)("%s", (_name, key, selected, action) => {
    expect(terminalKeyAction(key, selected)).toBe(action);
  });
});

function setup(selection = "") {
  let keyHandler: (event: KeyboardEvent) => boolean = () => true;
  let resultsListener: (e: { resultIndex: number; resultCount: number }) => void = () => {};
  const terminal = {
    selection,
    hasSelection: () => terminal.selection !== "",
    getSelection: () => terminal.selection,
    clearSelection: vi.fn(() => {
      terminal.selection = "";
    }),
    selectAll: vi.fn(),
    clear: vi.fn(),
    focus: vi.fn(),
    attachCustomKeyEventHandler: (h: (event: KeyboardEvent) => boolean) => {
      keyHandler = h;
    },
  };
  const search = {
    findNext: vi.fn(() => true),
    findPrevious: vi.fn(() => true),
    clearDecorations: vi.fn(),
    onDidChangeResults: (l: typeof resultsListener) => {
      resultsListener = l;
      return { dispose: () => {} };
    },
  };
  const clipboard = { copyText: vi.fn(() => true), pasteIntoFocused: vi.fn(() => true) };
  const colours = { match: "#333333", activeMatch: "#666666" };
  const essentials = new TerminalEssentials(terminal, search, () => colours, clipboard);
  const key = (k: TerminalKeyPress) => {
    const event = { ...k, preventDefault: vi.fn() };
    const passed = keyHandler(event as unknown as KeyboardEvent);
    return { passed, prevented: event.preventDefault.mock.calls.length > 0 };
  };
  return { essentials, terminal, search, clipboard, key, results: (i: number, n: number) =>
    resultsListener({ resultIndex: i, resultCount: n }) };
}

describe("TerminalEssentials keys", () => {
  it("Ctrl+C copies a selection and clears it, so the next Ctrl+C interrupts", () => {
    const { key, clipboard, terminal } = setup("npm test");
    expect(key(press("c", { ctrlKey: true }))).toEqual({ passed: false, prevented: true });
    expect(clipboard.copyText).toHaveBeenCalledWith("npm test");
    expect(terminal.selection).toBe("");
    expect(key(press("c", { ctrlKey: true }))).toEqual({ passed: true, prevented: false });
    expect(clipboard.copyText).toHaveBeenCalledTimes(1);
  });

  it("typing lets go of a selection, so a later Ctrl+C is the interrupt again", () => {
    const { key, clipboard, terminal } = setup("old output");
    expect(key(press("Shift", { shiftKey: true })).passed).toBe(true);
    expect(terminal.selection).toBe("old output");
    expect(key(press("l")).passed).toBe(true);
    expect(terminal.selection).toBe("");
    expect(key(press("c", { ctrlKey: true })).passed).toBe(true);
    expect(clipboard.copyText).not.toHaveBeenCalled();
  });

  it("Ctrl+Shift+C keeps the selection; the key's press and release stay away from the shell", () => {
    const { key, clipboard, terminal } = setup("a b");
    const chord = { ctrlKey: true, shiftKey: true };
    expect(key(press("C", chord)).passed).toBe(false);
    expect(key({ ...press("C", chord), type: "keypress" }).passed).toBe(false);
    expect(key({ ...press("C", chord), type: "keyup" }).passed).toBe(false);
    expect(clipboard.copyText).toHaveBeenCalledTimes(1);
    expect(terminal.selection).toBe("a b");
  });

  it("Shift+Insert pastes once into the focused terminal, ahead of the web view's own paste", () => {
    const { key, clipboard, terminal } = setup();
    expect(key(press("Insert", { shiftKey: true }))).toEqual({ passed: false, prevented: true });
    expect(terminal.focus).toHaveBeenCalled();
    expect(clipboard.pasteIntoFocused).toHaveBeenCalledTimes(1);
  });

  it("copy with nothing selected leaves the clipboard alone", () => {
    const { essentials, clipboard } = setup();
    expect(essentials.copy()).toBe(false);
    expect(clipboard.copyText).not.toHaveBeenCalled();
  });
});

describe("TerminalEssentials find", () => {
  it("opens on Ctrl+Shift+F, reports matches and no results, and gives focus back on close", () => {
    const { essentials, key, search, terminal, results } = setup();
    key(press("F", { ctrlKey: true, shiftKey: true }));
    expect(essentials.snapshot()).toMatchObject({ findOpen: true, findRequests: 1 });

    essentials.find({ text: "error", caseSensitive: true }, "refine");
    expect(search.findNext).toHaveBeenCalledWith("error", expect.objectContaining({
      caseSensitive: true,
      incremental: true,
      decorations: expect.objectContaining({ matchBackground: "#333333",
        activeMatchBackground: "#666666" }),
    }));
    results(2, 5);
    expect(essentials.snapshot().results).toEqual({ index: 2, count: 5 });
    essentials.find({ text: "error", caseSensitive: true }, "previous");
    expect(search.findPrevious).toHaveBeenCalledWith("error", expect.objectContaining({
      incremental: false,
    }));

    search.findNext.mockReturnValueOnce(false);
    essentials.find({ text: "nothing like it", caseSensitive: false });
    expect(essentials.snapshot().results).toEqual({ index: -1, count: 0 });

    essentials.closeFind();
    expect(essentials.snapshot()).toMatchObject({ findOpen: false, results: null });
    expect(search.clearDecorations).toHaveBeenCalled();
    expect(terminal.focus).toHaveBeenCalled();
  });

  it("an emptied search text clears the highlights without searching", () => {
    const { essentials, search } = setup();
    essentials.find({ text: "", caseSensitive: false });
    expect(search.findNext).not.toHaveBeenCalled();
    expect(search.clearDecorations).toHaveBeenCalled();
    expect(essentials.snapshot().results).toBeNull();
  });

  it.each(THEMES.map((theme) => [theme.name, theme] as const))(
    "%s: matches show on the terminal, the current one more than the rest",
    (_name, theme) => {
      const { match, activeMatch } = findColours(theme);
      const bg = theme.terminal.background;
      expect(match).toMatch(/^#[0-9a-f]{6}$/);
      expect(contrastRatio(match, bg)).toBeGreaterThanOrEqual(2);
      expect(contrastRatio(activeMatch, bg)).toBeGreaterThan(contrastRatio(match, bg));
    },
  );
});
