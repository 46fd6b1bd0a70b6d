// The voice record: settings, history, dictionary and custom instructions. It lives under
// its own key outside the app's prefix (the companion application shares it), so it is
// read and written directly and storage errors are ignored.
import { create } from "zustand";

export const VOICE_STATE_KEY = "tarselvoice.state";
export const HISTORY_LIMIT = 1_000;

export interface VoiceSettings {
  recordingMode: string;
  hotkey: string;
  showWidget: boolean;
  widgetPosition: { x: number; y: number };
  modelName: string;
  language: string;
  cloudEnabled: boolean;
  silenceThreshold: number;
  maxDurationSec: number;
  clipboardRestoreMs: number;
  launchAtLogin: boolean;
}

export const DEFAULT_VOICE_SETTINGS: VoiceSettings = {
  recordingMode: "ptt",
  hotkey: "RightControl",
  showWidget: true,
  widgetPosition: { x: 40, y: 40 },
  modelName: "ggml-base.bin",
  language: "auto",
  cloudEnabled: false,
  silenceThreshold: 0.01,
  maxDurationSec: 120,
  clipboardRestoreMs: 500,
  launchAtLogin: false,
};

export interface DictionaryEntry {
  spoken: string;
  replacement: string;
}

export const DEFAULT_DICTIONARY: DictionaryEntry[] = [
  { spoken: "web hook", replacement: "WebHook" },
  { spoken: "next js", replacement: "Next.js" },
  { spoken: "tarsel", replacement: "Tarsel" },
];

export interface Transcription {
  id: string;
  text: string;
  at: number;
  durationMs: number;
  wordCount: number;
  source: string;
}

export interface VoiceRecord {
  settings: VoiceSettings;
  history: Transcription[];
  dictionary: DictionaryEntry[];
  customInstructions: string;
}

const isObject = (v: unknown): v is Record<string, unknown> => typeof v === "object" && v !== null && !Array.isArray(v);

function defaults(): VoiceRecord {
  return {
    settings: { ...DEFAULT_VOICE_SETTINGS },
    history: [],
    dictionary: DEFAULT_DICTIONARY.map((e) => ({ ...e })),
    customInstructions: "",
  };
}

function isEntry(v: unknown): v is DictionaryEntry {
  return isObject(v) && typeof v.spoken === "string" && typeof v.replacement === "string";
}

function isTranscription(v: unknown): v is Transcription {
  return isObject(v) && typeof v.id === "string" && typeof v.text === "string" && typeof v.at === "number";
}

/** Parses a stored record; anything unreadable gives the defaults, malformed members are dropped. */
export function parseVoiceRecord(raw: string | null): VoiceRecord {
  const record = defaults();
  if (raw === null) return record;
  let parsed: unknown;
  try {
    parsed = JSON.parse(raw);
  } catch {
    return record;
  }
  if (!isObject(parsed)) return record;
  if (isObject(parsed.settings)) record.settings = { ...record.settings, ...(parsed.settings as Partial<VoiceSettings>) };
  if (Array.isArray(parsed.history)) record.history = parsed.history.filter(isTranscription);
  if (Array.isArray(parsed.dictionary)) record.dictionary = parsed.dictionary.filter(isEntry);
  if (typeof parsed.customInstructions === "string") record.customInstructions = parsed.customInstructions;
  return record;
}

function readRecord(): VoiceRecord {
  try {
    return parseVoiceRecord(globalThis.localStorage?.getItem(VOICE_STATE_KEY) ?? null);
  } catch {
    return defaults();
  }
}

function writeRecord(record: VoiceRecord): void {
  try {
    globalThis.localStorage?.setItem(VOICE_STATE_KEY, JSON.stringify(record));
  } catch {
    // The record is a convenience; dictation goes on without it.
  }
}

function escapePattern(text: string): string {
  return text.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");
}

/** Replaces whole-word, case-insensitive matches of each entry in order. */
export function applyDictionaryTo(text: string, dictionary: readonly DictionaryEntry[]): string {
  let out = text;
  for (const { spoken, replacement } of dictionary) {
    if (spoken === "") continue;
    const pattern = new RegExp(`\\b${escapePattern(spoken)}\\b`, "gi");
    // A function keeps "$" in replacements literal.
    out = out.replace(pattern, () => replacement);
  }
  return out;
}

export function wordCount(text: string): number {
  return text.split(/\s+/).filter((w) => w !== "").length;
}

let idCounter = 0;

interface VoiceStore extends VoiceRecord {
  setSettings(changes: Partial<VoiceSettings>): void;
  addTranscription(entry: Omit<Transcription, "id">): Transcription;
  deleteTranscription(id: string): void;
  addDictionaryEntry(entry: DictionaryEntry): void;
  removeDictionaryEntry(spoken: string): void;
  setCustomInstructions(text: string): void;
  applyDictionary(text: string): string;
  reload(): void;
}

export const useVoiceStore = create<VoiceStore>()((set, get) => {
  const update = (changes: Partial<VoiceRecord>): void => {
    set(changes);
    const { settings, history, dictionary, customInstructions } = get();
    writeRecord({ settings, history, dictionary, customInstructions });
  };
  return {
    ...readRecord(),
    setSettings: (changes) => update({ settings: { ...get().settings, ...changes } }),
    addTranscription: (entry) => {
      idCounter += 1;
      const full = { ...entry, id: `tx-${Date.now().toString(36)}-${idCounter}` };
      update({ history: [full, ...get().history].slice(0, HISTORY_LIMIT) });
      return full;
    },
    deleteTranscription: (id) => update({ history: get().history.filter((e) => e.id !== id) }),
    addDictionaryEntry: (entry) =>
      update({ dictionary: [...get().dictionary.filter((e) => e.spoken !== entry.spoken), entry] }),
    removeDictionaryEntry: (spoken) => update({ dictionary: get().dictionary.filter((e) => e.spoken !== spoken) }),
    setCustomInstructions: (text) => update({ customInstructions: text }),
    applyDictionary: (text) => applyDictionaryTo(text, get().dictionary),
    reload: () => set(readRecord()),
  };
});

/** The accelerator the shell registers for a stored hotkey. */
export function acceleratorOf(hotkey: string): string {
  return hotkey === "RightControl" ? "CommandOrControl+Shift+Space" : hotkey;
}
