// The settings half of the workspace store: the record's setters, made from the
// settings table. Each setter updates the store, then writes the whole record.
import {
  saveSettings,
  settingsSetters,
  type SettingsRecord,
  type SettingsSetters,
} from "./settings";
import { shellPlatform } from "./platform";
import { themeOrDefault, type FullTheme } from "./themes";

export type SettingsActions = SettingsSetters & {
  /** The full theme of `themeName`, or the default theme. */
  theme(): FullTheme;
};

type Set<S> = (partial: Partial<S>) => void;
type Get<S> = () => S;

export function createSettingsActions<S extends SettingsRecord & SettingsActions>(
  set: Set<S>,
  get: Get<S>,
): SettingsActions {
  const setters = settingsSetters(shellPlatform, ({ field, value }) => {
    set({ [field]: value } as Partial<S>);
    saveSettings(get());
  });
  return { ...setters, theme: () => themeOrDefault(get().themeName) };
}
