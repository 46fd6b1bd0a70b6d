// The settings record: the user's choices plus the saved workspace session,
// stored together under one key. This module knows its fields, defaults, load
// rules and setter clamps; the workspace store holds it in memory.
import { loadPersisted, savePersisted, storageKey } from "./persist";
import { DEFAULT_THEME_NAME, isThemeName } from "./themes";

export const SETTINGS_KEY = storageKey("settings");

export type ShellName = "zsh" | "bash" | "powershell.exe" | "cmd.exe" | "wsl.exe";

export interface SettingsFields {
  themeName: string;
  shell: ShellName;
  fontSize: number;
  fontFamily: string;
  tabSize: number;
  wordWrap: boolean;
  minimap: boolean;
  autoUpdate: boolean;
  notifications: boolean;
  notifySound: boolean;
  checkpointRestore: boolean;
}

/**
 * The workspace session fields share the record. Their shapes belong to the
 * workspace model, which validates entries when it rebuilds them; here they
 * only have to be lists (or a record) so the session code can rely on that.
 */
export interface SessionFields<Recent = unknown, Preset = unknown, SavedTab = unknown> {
  recents: Recent[];
  presets: Preset[];
  lastSession: SavedTab | null;
  lastTabs: SavedTab[];
  lastActiveTab: number;
}

export type SettingsRecord = SettingsFields & SessionFields;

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

export function defaultSettings(shells: ShellPlatform): SettingsRecord {
  return {
    themeName: DEFAULT_THEME_NAME,
    shell: allowedShells(shells)[0] ?? "bash",
    fontSize: 14,
    fontFamily: '"JetBrains Mono", monospace',
    tabSize: 2,
    wordWrap: true,
    minimap: false,
    autoUpdate: true,
    notifications: true,
    notifySound: true,
    checkpointRestore: false,
    recents: [],
    presets: [],
    lastSession: null,
    lastTabs: [],
    lastActiveTab: 0,
  };
}

function isPlainObject(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

type FieldCheck = (value: unknown) => boolean;

const isNumber: FieldCheck = (v) => typeof v === "number" && Number.isFinite(v);
const isString: FieldCheck = (v) => typeof v === "string";
const isBoolean: FieldCheck = (v) => typeof v === "boolean";
const isArray: FieldCheck = Array.isArray;

// Stored values are taken as they are. A value of the wrong type counts as
// missing: a font size of "abc" would otherwise reach the terminal.
const FIELD_CHECKS: Record<Exclude<keyof SettingsRecord, "themeName" | "shell">, FieldCheck> = {
  fontSize: isNumber,
  fontFamily: isString,
  tabSize: isNumber,
  wordWrap: isBoolean,
  minimap: isBoolean,
  autoUpdate: isBoolean,
  notifications: isBoolean,
  notifySound: isBoolean,
  checkpointRestore: isBoolean,
  recents: isArray,
  presets: isArray,
  lastSession: isPlainObject,
  lastTabs: isArray,
  lastActiveTab: (v) => Number.isInteger(v),
};

/** Applies the load rules to a stored record that passed validation. */
export function settingsFromStored(
  stored: Record<string, unknown>,
  shells: ShellPlatform,
): SettingsRecord {
  const record = defaultSettings(shells);
  const target = record as unknown as Record<string, unknown>;
  for (const [field, check] of Object.entries(FIELD_CHECKS)) {
    const value = stored[field];
    if (value !== undefined && value !== null && check(value)) target[field] = value;
  }
  if (isThemeName(stored.themeName)) record.themeName = stored.themeName;
  const allowed = allowedShells(shells);
  if (allowed.includes(stored.shell as ShellName)) record.shell = stored.shell as ShellName;
  return record;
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
  const record: SettingsRecord = {
    themeName: state.themeName,
    shell: state.shell,
    fontSize: state.fontSize,
    fontFamily: state.fontFamily,
    tabSize: state.tabSize,
    wordWrap: state.wordWrap,
    minimap: state.minimap,
    autoUpdate: state.autoUpdate,
    notifications: state.notifications,
    notifySound: state.notifySound,
    checkpointRestore: state.checkpointRestore,
    recents: state.recents,
    presets: state.presets,
    lastSession: state.lastSession,
    lastTabs: state.lastTabs,
    lastActiveTab: state.lastActiveTab,
  };
  savePersisted(SETTINGS_KEY, record);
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
