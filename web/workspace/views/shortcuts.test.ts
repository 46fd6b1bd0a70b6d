import { describe, expect, it } from "vitest";

import { plainPanes } from "../testFixtures";
import {
  neighbourPaneId,
  workspaceShortcut,
  type ShortcutContext,
  type ShortcutPress,
  type WorkspaceShortcut,
} from "./shortcuts";

const press = (key: string, mods: string, extra: Partial<ShortcutPress> = {}): ShortcutPress => ({
  key,
  ctrlKey: mods.includes("ctrl"),
  metaKey: mods.includes("meta"),
  shiftKey: mods.includes("shift"),
  altKey: mods.includes("alt"),
  repeat: false,
  ...extra,
});

const workspace: ShortcutContext = { inWorkspace: true, typing: false };

describe("workspaceShortcut", () => {
  it.each<[string, ShortcutPress, WorkspaceShortcut | null]>([
    ["Ctrl+T", press("t", "ctrl"), { kind: "new-tab" }],
    ["Cmd+T", press("t", "meta"), { kind: "new-tab" }],
    ["Ctrl+T with caps lock", press("T", "ctrl"), { kind: "new-tab" }],
    ["Ctrl+Shift+T", press("T", "ctrl shift"), null],
    ["Ctrl+Alt+T", press("t", "ctrl alt"), null],
    ["plain T", press("t", ""), null],
    ["Ctrl+W", press("w", "ctrl"), { kind: "close-tab" }],
    ["Cmd+Alt+W", press("w", "meta alt"), null],
    ["Ctrl+Shift+W", press("W", "ctrl shift"), { kind: "close-pane" }],
    ["Cmd+Shift+W", press("W", "meta shift"), { kind: "close-pane" }],
    ["Ctrl+Shift+Alt+W", press("W", "ctrl shift alt"), null],
    ["Ctrl+1", press("1", "ctrl"), { kind: "switch-tab", index: 0 }],
    ["Cmd+9", press("9", "meta"), { kind: "switch-tab", index: 8 }],
    ["Ctrl+0", press("0", "ctrl"), null],
    ["Ctrl+Shift+1", press("!", "ctrl shift", { code: "Digit1" }), null],
    ["Ctrl+Alt+2", press("2", "ctrl alt"), null],
    ["Ctrl+& on a French layout", press("&", "ctrl", { code: "Digit1" }),
      { kind: "switch-tab", index: 0 }],
    ["Ctrl+Shift+D", press("D", "ctrl shift"), { kind: "split-pane" }],
    ["Ctrl+D", press("d", "ctrl"), null],
    ["Ctrl+Alt+Shift+D", press("D", "ctrl alt shift"), null],
    ["Ctrl+Tab", press("Tab", "ctrl"), { kind: "cycle-pane", step: 1 }],
    ["Cmd+Shift+Tab", press("Tab", "meta shift"), { kind: "cycle-pane", step: -1 }],
    ["Ctrl+Alt+Tab", press("Tab", "ctrl alt"), null],
    ["Tab alone", press("Tab", ""), null],
    ["a held-down Ctrl+T", press("t", "ctrl", { repeat: true }), null],
  ])("%s", (_case, key, expected) => {
    expect(workspaceShortcut(key, workspace)).toEqual(expected);
  });

  it.each<[string, ShortcutContext]>([
    ["outside the workspace", { inWorkspace: false, typing: false }],
    ["while typing in a field", { inWorkspace: true, typing: true }],
  ])("does nothing %s", (_case, context) => {
    for (const key of [press("t", "ctrl"), press("w", "ctrl"), press("Tab", "ctrl")]) {
      expect(workspaceShortcut(key, context)).toBeNull();
    }
  });
});

describe("neighbourPaneId", () => {
  const panes = plainPanes(3);
  it.each<[string | null, 1 | -1, string]>([
    ["p1", 1, "p2"],
    ["p3", 1, "p1"],
    ["p1", -1, "p3"],
    ["p2", -1, "p1"],
    ["gone", 1, "p1"],
    [null, -1, "p3"],
  ])("from %s by %d → %s", (from, step, expected) => {
    expect(neighbourPaneId(panes, from, step)).toBe(expected);
  });

  it("has nowhere to go without panes", () => {
    expect(neighbourPaneId([], "p1", 1)).toBeNull();
  });
});
