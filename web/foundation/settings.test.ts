// @vitest-environment happy-dom
import { beforeEach, describe, expect, it, vi } from "vitest";
import { createStore } from "zustand/vanilla";

import { resetPersistWarningsForTests } from "./persist";
import { setShellPlatformForTests } from "./platform";
import {
  allowedShells,
  defaultSettings,
  loadSettings,
  SETTINGS_KEY,
  type SettingsRecord,
  type ShellPlatform,
} from "./settings";
import { createSettingsActions, type SettingsActions } from "./settingsActions";

const LINUX: ShellPlatform = { platform: "Linux x86_64", available: ["zsh", "bash"] };
const LINUX_NO_ZSH: ShellPlatform = { platform: "Linux x86_64", available: ["bash"] };
const MAC: ShellPlatform = { platform: "MacIntel", available: [] };
const WINDOWS: ShellPlatform = { platform: "Win32", available: [] };

beforeEach(() => {
  localStorage.clear();
  resetPersistWarningsForTests();
  document.documentElement.removeAttribute("style");
});

function stored(record: unknown, shells = LINUX): SettingsRecord {
  localStorage.setItem(SETTINGS_KEY, JSON.stringify(record));
  return loadSettings(shells);
}

describe("loading the settings record", () => {
  it.each([
    ["bash on macOS", MAC, "bash", "zsh"],
    ["zsh on Linux", LINUX, "zsh", "zsh"],
    ["bash on Linux", LINUX, "bash", "bash"],
    ["zsh where only bash is installed", LINUX_NO_ZSH, "zsh", "bash"],
    ["powershell on Linux", LINUX, "powershell.exe", "zsh"],
    ["cmd on Windows", WINDOWS, "cmd.exe", "cmd.exe"],
    ["zsh on Windows", WINDOWS, "zsh", "powershell.exe"],
    ["a number", LINUX, 7, "zsh"],
  ])("shell: %s", (_name, shells, value, expected) => {
    expect(stored({ shell: value }, shells).shell).toBe(expected);
  });

  it("keeps stored values as they are, defaults missing, null and mistyped fields", () => {
    const record = stored({
      themeName: "Paper",
      fontSize: 40,
      tabSize: 0,
      wordWrap: false,
      minimap: null,
      fontFamily: 12,
      notifications: "yes",
      recents: [{ folder: "/a" }],
      presets: {},
      lastSession: [1],
      lastActiveTab: 2,
    });
    expect(record).toMatchObject({
      themeName: "Paper",
      fontSize: 40, // setters clamp, loading does not
      tabSize: 0,
      wordWrap: false,
      minimap: false,
      fontFamily: '"JetBrains Mono", monospace',
      notifications: true,
      recents: [{ folder: "/a" }],
      presets: [],
      lastSession: null,
      lastActiveTab: 2,
    });
    expect(stored({ themeName: "Nope" }).themeName).toBe("Tarsel");
  });

  it("rejects a record stored as an array: backup, one warning, every default", () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    localStorage.setItem(SETTINGS_KEY, '[{"themeName":"Paper"}]');
    expect(loadSettings(LINUX)).toEqual(defaultSettings(LINUX));
    expect(localStorage.getItem(`${SETTINGS_KEY}.corrupt`)).toBe('[{"themeName":"Paper"}]');
    expect(warn).toHaveBeenCalledWith(
      '[persist] Corrupt local data for "tarsel.settings" was reset ' +
        "(backed up to tarsel.settings.corrupt).",
    );
  });

  it("offers the platform's shells, default first", () => {
    expect(allowedShells(LINUX)).toEqual(["zsh", "bash"]);
    expect(allowedShells(LINUX_NO_ZSH)).toEqual(["bash"]);
    expect(allowedShells({ platform: "Linux", available: [] })).toEqual(["zsh", "bash"]);
    expect(defaultSettings(LINUX_NO_ZSH).shell).toBe("bash");
  });
});

describe("settings setters", () => {
  function makeStore() {
    setShellPlatformForTests(LINUX_NO_ZSH);
    type S = SettingsRecord & SettingsActions;
    return createStore<S>()((set, get) => ({
      ...defaultSettings(LINUX_NO_ZSH),
      ...createSettingsActions<S>(set, get),
    }));
  }
  const saved = () => JSON.parse(localStorage.getItem(SETTINGS_KEY) ?? "null");

  it.each([
    ["setFontSize", 40, "fontSize", 32],
    ["setFontSize", 2, "fontSize", 8],
    ["setFontSize", 13.5, "fontSize", 13.5],
    ["setTabSize", 9, "tabSize", 8],
    ["setTabSize", 0, "tabSize", 1],
    ["setTabSize", 3.6, "tabSize", 4],
    ["setWordWrap", false, "wordWrap", false],
    ["setCheckpointRestore", true, "checkpointRestore", true],
    ["setMinimap", true, "minimap", true],
    ["setAutoUpdate", false, "autoUpdate", false],
    ["setNotifications", false, "notifications", false],
    ["setNotifySound", "yes", "notifySound", false],
    ["setFontFamily", "Fira Code", "fontFamily", "Fira Code"],
    ["setShell", "bash", "shell", "bash"],
  ] as const)("%s(%s) stores %s = %s and writes the whole record", (action, arg, field, want) => {
    const store = makeStore();
    (store.getState()[action] as (v: unknown) => void)(arg);
    expect(store.getState()[field]).toBe(want);
    expect(saved()).toMatchObject({ [field]: want, lastTabs: [], recents: [], themeName: "Tarsel" });
  });

  it("ignores values that are not allowed, without writing", () => {
    const store = makeStore();
    store.getState().setTheme("Not a theme");
    store.getState().setShell("zsh"); // not installed here
    store.getState().setFontSize(Number.NaN);
    expect(store.getState()).toMatchObject({ themeName: "Tarsel", shell: "bash", fontSize: 14 });
    expect(localStorage.getItem(SETTINGS_KEY)).toBeNull();
  });

  it("setTheme applies the colours at once, then stores the name", () => {
    const store = makeStore();
    store.getState().setTheme("Paper");
    expect(document.documentElement.style.getPropertyValue("--hv-bg")).toBe("#f5f5f0");
    expect(store.getState().theme()).toMatchObject({ name: "Paper", editorTheme: "vs" });
    expect(saved().themeName).toBe("Paper");
  });
});
