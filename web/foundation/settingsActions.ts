// The settings half of the workspace store: the record's fields and their
// setters. Each setter updates the store, then writes the whole record.
import {
  clampRound,
  FONT_SIZE_RANGE,
  saveSettings,
  TAB_SIZE_RANGE,
  type SettingsFields,
  type SettingsRecord,
  type ShellName,
  allowedShells,
} from "./settings";
import { shellPlatform } from "./platform";
import { applyTheme, themeByName, themeOrDefault, type FullTheme } from "./themes";

export interface SettingsActions {
  setTheme(name: string): void;
  setShell(shell: ShellName): void;
  setFontSize(size: number): void;
  setFontFamily(family: string): void;
  setTabSize(size: number): void;
  setWordWrap(on: boolean): void;
  setMinimap(on: boolean): void;
  setAutoUpdate(on: boolean): void;
  setNotifications(on: boolean): void;
  setNotifySound(on: boolean): void;
  setCheckpointRestore(on: boolean): void;
  /** The full theme of `themeName`, or the default theme. */
  theme(): FullTheme;
}

type Set<S> = (partial: Partial<S>) => void;
type Get<S> = () => S;

export function createSettingsActions<S extends SettingsRecord & SettingsActions>(
  set: Set<S>,
  get: Get<S>,
): SettingsActions {
  const update = (partial: Partial<SettingsFields>) => {
    set(partial as Partial<S>);
    saveSettings(get());
  };
  const finite = (value: number) => typeof value === "number" && Number.isFinite(value);
  return {
    setTheme(name) {
      const theme = themeByName(name);
      if (!theme) return;
      applyTheme(theme);
      update({ themeName: theme.name });
    },
    setShell(shell) {
      if (!allowedShells(shellPlatform()).includes(shell)) return;
      update({ shell });
    },
    setFontSize(size) {
      if (!finite(size)) return;
      update({ fontSize: Math.min(FONT_SIZE_RANGE.max, Math.max(FONT_SIZE_RANGE.min, size)) });
    },
    setFontFamily(family) {
      if (typeof family === "string") update({ fontFamily: family });
    },
    setTabSize(size) {
      if (finite(size)) update({ tabSize: clampRound(size, TAB_SIZE_RANGE.min, TAB_SIZE_RANGE.max) });
    },
    setWordWrap: (on) => update({ wordWrap: on === true }),
    setMinimap: (on) => update({ minimap: on === true }),
    setAutoUpdate: (on) => update({ autoUpdate: on === true }),
    setNotifications: (on) => update({ notifications: on === true }),
    setNotifySound: (on) => update({ notifySound: on === true }),
    setCheckpointRestore: (on) => update({ checkpointRestore: on === true }),
    theme: () => themeOrDefault(get().themeName),
  };
}
