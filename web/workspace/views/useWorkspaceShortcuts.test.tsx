// @vitest-environment happy-dom
import { cleanup, render } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { agent, ids, pane, tab } from "../testFixtures";
import type { WorkspaceView } from "../records";
import { isTypingTarget, useWorkspaceShortcuts } from "./useWorkspaceShortcuts";
import { answerConfirm, openWorkspace, store, working } from "./viewsFixtures";

function element(html: string, selector = "[data-target]"): Element {
  const host = document.createElement("div");
  host.innerHTML = html;
  document.body.append(host);
  return host.querySelector(selector) as Element;
}

describe("isTypingTarget", () => {
  it.each<[string, string, boolean]>([
    ["a text field", `<input data-target>`, true],
    ["a search field", `<input type="search" data-target>`, true],
    ["a checkbox", `<input type="checkbox" data-target>`, false],
    ["a text area", `<textarea data-target></textarea>`, true],
    ["the terminal's own input", `<textarea class="xterm-helper-textarea" data-target>`, false],
    ["an editable element", `<div contenteditable="true"><p data-target>x</p></div>`, true],
    ["the code editor", `<div class="monaco-editor"><textarea data-target></textarea></div>`,
      true],
    ["a button", `<button data-target>ok</button>`, false],
  ])("%s → %s", (_case, html, typing) => {
    expect(isTypingTarget(element(html))).toBe(typing);
  });

  it("is false without an element", () => {
    expect(isTypingTarget(null)).toBe(false);
    expect(isTypingTarget(window)).toBe(false);
  });
});

function Shortcuts() {
  useWorkspaceShortcuts();
  return null;
}

/** Presses `key` with `mods` on `target` (the terminal's input by default). */
function press(key: string, mods: string, target?: Element) {
  const at = target ?? element(`<textarea class="xterm-helper-textarea" data-target>`);
  const event = new KeyboardEvent("keydown", {
    key,
    ctrlKey: mods.includes("ctrl"),
    metaKey: mods.includes("meta"),
    shiftKey: mods.includes("shift"),
    altKey: mods.includes("alt"),
    bubbles: true,
    cancelable: true,
  });
  const reachedTerminal = vi.fn();
  at.addEventListener("keydown", reachedTerminal);
  at.dispatchEvent(event);
  return { prevented: event.defaultPrevented, reachedTerminal: reachedTerminal.mock.calls.length };
}

const tabs = () => [
  tab("quad", [pane("p1", { cwd: "/w/api" }), agent("a2", { name: "Codex" }), pane("p3"),
    pane("p4", { cwd: "/w/api/db" })], { id: "tab-1", activePaneId: "p4" }),
  tab("single", [pane("q1")], { id: "tab-2" }),
];

beforeEach(() => {
  openWorkspace(tabs());
  render(<Shortcuts />);
});
afterEach(() => {
  cleanup();
  document.body.innerHTML = "";
});

describe("useWorkspaceShortcuts", () => {
  const active = () => store().activeTab();
  it.each<[string, string, string, () => unknown, unknown]>([
    ["Ctrl+T opens a tab", "t", "ctrl", () => [store().tabs.length, store().view], [3, "home"]],
    ["Cmd+2 switches to the second tab", "2", "meta", () => store().activeTabId, "tab-2"],
    ["Ctrl+9 without a ninth tab stays", "9", "ctrl", () => store().activeTabId, "tab-1"],
    ["Ctrl+Tab wraps to the first pane", "Tab", "ctrl", () => active().activePaneId, "p1"],
    ["Ctrl+Shift+Tab goes back", "Tab", "ctrl shift", () => active().activePaneId, "p3"],
    ["Ctrl+Shift+D splits in the active pane's folder", "D", "ctrl shift",
      () => [active().layoutId, active().panes.slice(4).map((p) => p.cwd)],
      ["six", ["/w/api/db", "/w/api/db"]]],
    ["Ctrl+Shift+W closes an idle pane without asking", "W", "ctrl shift",
      () => ids(active().panes), ["p1", "a2", "p3"]],
    ["Ctrl+W closes an idle tab without asking", "w", "ctrl",
      () => store().tabs.map((t) => t.id), ["tab-2"]],
  ])("%s", (_case, key, mods, read, expected) => {
    const confirm = answerConfirm(false);
    const result = press(key, mods);
    expect(read()).toEqual(expected);
    expect(result).toEqual({ prevented: true, reachedTerminal: 0 });
    expect(confirm).not.toHaveBeenCalled();
  });

  it.each<[string, string, string, string, boolean, () => unknown, unknown]>([
    ["Ctrl+W with a working agent, refused", "w", "ctrl", "a2", false,
      () => store().tabs.length, 2],
    ["Ctrl+W with a working agent, confirmed", "w", "ctrl", "a2", true,
      () => store().tabs.length, 1],
    ["Ctrl+Shift+W on a working pane, refused", "W", "ctrl shift", "p4", false,
      () => active().panes.length, 4],
    ["Ctrl+Shift+W on a working pane, confirmed", "W", "ctrl shift", "p4", true,
      () => active().panes.length, 3],
  ])("%s", (_case, key, mods, busy, answer, read, expected) => {
    working(busy);
    const confirm = answerConfirm(answer);
    press(key, mods);
    expect(confirm).toHaveBeenCalledWith(
      key === "w"
        ? "1 agent is still running in this tab. Closing it stops it and discards the output. " +
          "Close anyway?"
        : "This pane is still working. Closing it stops the command and discards its output. " +
          "Close anyway?",
    );
    expect(read()).toEqual(expected);
  });

  it.each<[string, WorkspaceView, string]>([
    ["outside the workspace view", "home", `<textarea class="xterm-helper-textarea" data-target>`],
    ["while renaming a tab", "workspace", `<input aria-label="Tab title" data-target>`],
    ["in the code editor", "workspace", `<div class="monaco-editor"><div data-target></div></div>`],
  ])("leaves the keys alone %s", (_case, view, html) => {
    store().setView(view);
    const target = element(html);
    for (const [key, mods] of [["t", "ctrl"], ["w", "ctrl"], ["Tab", "ctrl"]] as const) {
      expect(press(key, mods, target)).toEqual({ prevented: false, reachedTerminal: 1 });
    }
    expect([store().tabs.length, active().activePaneId]).toEqual([2, "p4"]);
  });
});
