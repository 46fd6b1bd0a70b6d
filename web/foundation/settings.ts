// The settings record: the user's choices plus the saved workspace session,
// stored together under one key. One table below gives each field its default,
// its load rule and its setter; the workspace store holds the record in memory.
import { loadPersisted, savePersisted, storageKey } from "./persist";
import { applyTheme, DEFAULT_THEME_NAME, isThemeName, themeByName, themeOrDefault } from "./themes";

export const SETTINGS_KEY = storageKey("settings");

export type ShellName = "zsh" | "bash" | "powershell.exe" | "cmd.exe" | "wsl.exe";

export const FONT_SIZE_RANGE = { min: 8, max: 32 } as const;
export const TAB_SIZE_RANGE = { min: 1, max: 8 } as const;

export interface ShellPlatform {
  /** The web view's platform string (navigator.platform). */
  platform: string;
  /** Login shells this machine can start, best first; empty when unknown. */
  available: readonly string[];
}

/** The shell values the settings accept on this platform, the default first. */
export function allowedShells({ platform, available }: ShellPlatform): ShellName[] {
  const upper = platform.toUpperCase();
  if (upper.includes("MAC")) return ["zsh"];
  if (upper.includes("WIN")) return ["powershell.exe", "cmd.exe", "wsl.exe"];
  // POSIX desktops: zsh and bash, limited to what is installed when that is known.
  const posix: ShellName[] = ["zsh", "bash"];
  const installed = posix.filter((name) => available.includes(name));
  return installed.length > 0 ? installed : posix;
}

interface Setter<T, Name extends string> {
  name: Name;
  /** The value a setter call stores, or undefined to ignore the call. */
  value(arg: unknown, shells: ShellPlatform): T | undefined;
  /** Runs before the value is stored. */
  apply?(value: T): void;
}

/** One field of the record: its default, what a stored value must be, and its setter. */
interface Field<T> {
  /** The value when the record has none, or one that `accepts` refuses. */
  initial(shells: ShellPlatform): T;
  /** Whether a stored value is kept as it is (stored values are never clamped). */
  accepts(value: unknown, shells: ShellPlatform): boolean;
  setter?: Setter<T, string>;
}

/** A field the user sets through the setter `Name`. */
type Choice<T, Name extends string> = Field<T> & { setter: Setter<T, Name> };

function isPlainObject(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

const isNumber = (v: unknown): v is number => typeof v === "number" && Number.isFinite(v);
const isShell = (v: unknown, shells: ShellPlatform): v is ShellName =>
  allowedShells(shells).includes(v as ShellName);

// A stored value of the wrong type counts as missing: a font size of "abc" would
// otherwise reach the terminal.
function number<S extends string>(
  initial: number,
  name: S,
  clamp: (n: number) => number,
): Choice<number, S> {
  return {
    initial: () => initial,
    accepts: isNumber,
    setter: { name, value: (n) => (isNumber(n) ? clamp(n) : undefined) },
  };
}

function text<S extends string>(initial: string, name: S): Choice<string, S> {
  const isText = (v: unknown) => typeof v === "string";
  return {
    initial: () => initial,
    accepts: isText,
    setter: { name, value: (v) => (isText(v) ? (v as string) : undefined) },
  };
}

function flag<S extends string>(initial: boolean, name: S): Choice<boolean, S> {
  return {
    initial: () => initial,
    accepts: (v) => typeof v === "boolean",
    setter: { name, value: (on) => on === true },
  };
}

// The workspace session's fields: their entries belong to the workspace model, which
// checks them when it rebuilds them; here they only have to be lists (or a record).
const list = (): Field<unknown[]> => ({ initial: () => [], accepts: Array.isArray });

/** Every field of the record, in the order it is written. */
const SETTINGS_FIELDS = {
  themeName: {
    initial: (): string => DEFAULT_THEME_NAME,
    accepts: isThemeName,
    setter: {
      name: "setTheme",
      value: (name) => themeByName(name)?.name,
      apply: (name) => applyTheme(themeOrDefault(name)),
    },
  } satisfies Choice<string, "setTheme">,
  shell: {
    initial: (shells): ShellName => allowedShells(shells)[0] ?? "bash",
    accepts: isShell,
    setter: { name: "setShell", value: (v, shells) => (isShell(v, shells) ? v : undefined) },
  } satisfies Choice<ShellName, "setShell">,
  fontSize: number(14, "setFontSize", (n) =>
    Math.min(FONT_SIZE_RANGE.max, Math.max(FONT_SIZE_RANGE.min, n)),
  ),
  fontFamily: text('"JetBrains Mono", monospace', "setFontFamily"),
  tabSize: number(2, "setTabSize", (n) => clampRound(n, TAB_SIZE_RANGE.min, TAB_SIZE_RANGE.max)),
  wordWrap: flag(true, "setWordWrap"),
  minimap: flag(false, "setMinimap"),
  autoUpdate: flag(true, "setAutoUpdate"),
  notifications: flag(true, "setNotifications"),
  notifySound: flag(true, "setNotifySound"),
  checkpointRestore: flag(false, "setCheckpointRestore"),
  recents: list(),
  presets: list(),
  lastSession: { initial: (): unknown => null, accepts: isPlainObject } satisfies Field<unknown>,
  lastTabs: list(),
  lastActiveTab: { initial: (): number => 0, accepts: Number.isInteger } satisfies Field<number>,
};

type Fields = typeof SETTINGS_FIELDS;
type ValueOf<K extends keyof Fields> = ReturnType<Fields[K]["initial"]>;
type SetterOf<K extends keyof Fields> = Fields[K] extends { setter: { name: infer N } } ? N : never;
type HasSetter<K extends keyof Fields> = [SetterOf<K>] extends [never] ? never : K;

export type SettingsRecord = { [K in keyof Fields]: ValueOf<K> };

/** The user's choices: the fields with a setter. */
export type SettingsFields = { [K in keyof Fields as HasSetter<K>]: ValueOf<K> };

/** One setter per user choice, named by the table. */
export type SettingsSetters = {
  [K in keyof Fields as SetterOf<K> & string]: (value: ValueOf<K>) => void;
};

/**
 * The workspace session fields of the record, typed with the workspace model's own
 * records (the table above only knows them as lists).
 */
export interface SessionFields<Recent = unknown, Preset = unknown, SavedTab = unknown> {
  recents: Recent[];
  presets: Preset[];
  lastSession: SavedTab | null;
  lastTabs: SavedTab[];
  lastActiveTab: number;
}

const FIELD_ENTRIES = Object.entries(SETTINGS_FIELDS) as [keyof Fields, Field<unknown>][];

export function defaultSettings(shells: ShellPlatform): SettingsRecord {
  const entries = FIELD_ENTRIES.map(([key, field]) => [key, field.initial(shells)]);
  return Object.fromEntries(entries) as SettingsRecord;
}

/** Applies the load rules to a stored record that passed validation. */
export function settingsFromStored(
  stored: Record<string, unknown>,
  shells: ShellPlatform,
): SettingsRecord {
  const entries = FIELD_ENTRIES.map(([key, field]) => {
    const value = stored[key];
    const kept = value !== undefined && value !== null && field.accepts(value, shells);
    return [key, kept ? value : field.initial(shells)];
  });
  return Object.fromEntries(entries) as SettingsRecord;
}

/** Reads the record once; a damaged one is backed up and every field defaults. */
export function loadSettings(shells: ShellPlatform): SettingsRecord {
  const stored = loadPersisted<Record<string, unknown>>(
    SETTINGS_KEY,
    (value) => (isPlainObject(value) ? value : null),
    {},
  );
  return settingsFromStored(stored, shells);
}

/** Writes the complete record, settings and session together. */
export function saveSettings(state: SettingsRecord): void {
  const record = Object.fromEntries(FIELD_ENTRIES.map(([key]) => [key, state[key]]));
  savePersisted(SETTINGS_KEY, record);
}

export interface SettingChange {
  field: keyof SettingsFields;
  value: unknown;
}

/**
 * The setters of the table as plain functions: each turns its argument into the value to
 * store (ignoring calls the field refuses) and hands it to `update`.
 */
export function settingsSetters(
  shells: () => ShellPlatform,
  update: (change: SettingChange) => void,
): SettingsSetters {
  const setters: Record<string, (arg: unknown) => void> = {};
  for (const [key, field] of FIELD_ENTRIES) {
    const setter = field.setter;
    if (!setter) continue;
    setters[setter.name] = (arg) => {
      const value = setter.value(arg, shells());
      if (value === undefined) return;
      setter.apply?.(value);
      update({ field: key as keyof SettingsFields, value });
    };
  }
  return setters as unknown as SettingsSetters;
}

export function clampRound(value: number, min: number, max: number): number {
  return Math.min(max, Math.max(min, Math.round(value)));
}

/** A build-time switch is on when its value is the text "1" or "true". */
export function buildSwitchOn(value: unknown): boolean {
  return value === "1" || value === "true";
}

/** Checkpoint restore is allowed by this switch or by the `checkpointRestore` setting. */
export const CHECKPOINT_RESTORE_SWITCH = buildSwitchOn(
  import.meta.env.VITE_TARSEL_CHECKPOINT_RESTORE,
);
/** Worktrees link the main checkout's dependency folders when this is on. */
export const WORKTREE_AUTOLINK_SWITCH = buildSwitchOn(import.meta.env.VITE_TARSEL_WORKTREE_AUTOLINK);
