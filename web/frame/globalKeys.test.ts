import { describe, expect, it } from "vitest";

import { globalKeyAction, type GlobalKeyAction, type KeyPress } from "./globalKeys";

const keyOf = (key: string, mods: Partial<Omit<KeyPress, "key">> = {}): KeyPress => ({
  key,
  ctrlKey: false,
  metaKey: false,
  altKey: false,
  ...mods,
});

const ctrl = { ctrlKey: true };
const meta = { metaKey: true };

describe("globalKeyAction", () => {
  it.each<[string, KeyPress, GlobalKeyAction | null]>([
    ["F5 alone", keyOf("F5"), { kind: "block-reload" }],
    ["Ctrl+F5", keyOf("F5", ctrl), { kind: "block-reload" }],
    ["Ctrl+R", keyOf("r", ctrl), { kind: "block-reload" }],
    ["Cmd+R", keyOf("r", meta), { kind: "block-reload" }],
    ["Ctrl+Shift+R", keyOf("R", ctrl), { kind: "block-reload" }],
    ["Ctrl+,", keyOf(",", ctrl), { kind: "open-settings" }],
    ["Cmd+,", keyOf(",", meta), { kind: "open-settings" }],
    ["Ctrl+S", keyOf("s", ctrl), { kind: "save-editor" }],
    ["Cmd+S", keyOf("s", meta), { kind: "save-editor" }],
    ["Ctrl+=", keyOf("=", ctrl), { kind: "zoom", zoom: 1.3 }],
    ["Cmd++", keyOf("+", meta), { kind: "zoom", zoom: 1.3 }],
    ["Ctrl+-", keyOf("-", ctrl), { kind: "zoom", zoom: 1.1 }],
    ["Cmd+_", keyOf("_", meta), { kind: "zoom", zoom: 1.1 }],
    ["Ctrl+0", keyOf("0", ctrl), { kind: "zoom", zoom: 1 }],
    ["R without a modifier", keyOf("r"), null],
    ["= without a modifier", keyOf("="), null],
    ["0 without a modifier", keyOf("0"), null],
    ["S without a modifier", keyOf("s"), null],
    ["Ctrl+C (the terminal's)", keyOf("c", ctrl), null],
    ["Ctrl+Alt+0 (AltGr on some layouts)", keyOf("0", { ctrlKey: true, altKey: true }), null],
  ])("%s", (_name, press, expected) => {
    expect(globalKeyAction(press, 1.2)).toEqual(expected);
  });
});
