// @vitest-environment happy-dom
import { beforeEach, describe, expect, it } from "vitest";

import {
  DEFAULT_DICTIONARY,
  DEFAULT_VOICE_SETTINGS,
  HISTORY_LIMIT,
  VOICE_STATE_KEY,
  acceleratorOf,
  applyDictionaryTo,
  parseVoiceRecord,
  useVoiceStore,
  wordCount,
} from "./voiceStore";

const stored = () => JSON.parse(localStorage.getItem(VOICE_STATE_KEY) ?? "null");

beforeEach(() => {
  localStorage.clear();
  useVoiceStore.getState().reload();
});

describe("the stored voice record", () => {
  it.each([
    ["nothing", null],
    ["broken JSON", "{nope"],
    ["a list", "[1]"],
  ])("reads %s as all defaults", (_, raw) => {
    expect(parseVoiceRecord(raw)).toEqual({
      settings: DEFAULT_VOICE_SETTINGS,
      history: [],
      dictionary: DEFAULT_DICTIONARY,
      customInstructions: "",
    });
  });

  it("overlays stored settings on the defaults and keeps an empty dictionary", () => {
    const record = parseVoiceRecord(
      JSON.stringify({ settings: { recordingMode: "toggle" }, dictionary: [], customInstructions: "Be terse" }),
    );
    expect(record.settings).toEqual({ ...DEFAULT_VOICE_SETTINGS, recordingMode: "toggle" });
    expect(record.dictionary).toEqual([]);
    expect(record.customInstructions).toBe("Be terse");
  });

  it("writes the whole record on every change and reads it back", () => {
    const store = useVoiceStore.getState();
    store.setSettings({ language: "de" });
    store.addDictionaryEntry({ spoken: "tarsel", replacement: "TARSEL" });
    store.setCustomInstructions("Fix grammar");
    expect(stored().settings.language).toBe("de");
    expect(stored().dictionary.at(-1)).toEqual({ spoken: "tarsel", replacement: "TARSEL" });
    expect(stored().dictionary.filter((e: { spoken: string }) => e.spoken === "tarsel")).toHaveLength(1);
    useVoiceStore.setState({ customInstructions: "" });
    useVoiceStore.getState().reload();
    expect(useVoiceStore.getState().customInstructions).toBe("Fix grammar");
    useVoiceStore.getState().removeDictionaryEntry("tarsel");
    expect(stored().dictionary.map((e: { spoken: string }) => e.spoken)).toEqual(["web hook", "next js"]);
  });

  it("keeps the newest 1 000 transcriptions, newest first, with distinct ids", () => {
    const store = useVoiceStore.getState();
    for (let i = 0; i <= HISTORY_LIMIT; i++) {
      store.addTranscription({ text: `t${i}`, at: i, durationMs: 1, wordCount: 1, source: "Cloud" });
    }
    const { history } = useVoiceStore.getState();
    expect(history).toHaveLength(HISTORY_LIMIT);
    expect(history[0]?.text).toBe(`t${HISTORY_LIMIT}`);
    expect(history.at(-1)?.text).toBe("t1");
    expect(new Set(history.map((e) => e.id)).size).toBe(HISTORY_LIMIT);
    expect(history[0]?.id).toMatch(/^tx-[0-9a-z]+-\d+$/);
    store.deleteTranscription(history[0]!.id);
    expect(stored().history[0].text).toBe(`t${HISTORY_LIMIT - 1}`);
  });
});

describe("applyDictionaryTo", () => {
  it.each([
    ["deploy with Next JS today", "deploy with Next.js today"],
    ["NEXT js", "Next.js"],
    ["nextjs stays", "nextjs stays"],
    ["contextual next jsx", "contextual next jsx"],
    ["a web hook and tarsel", "a WebHook and Tarsel"],
  ])("turns %j into %j", (text, expected) => {
    expect(applyDictionaryTo(text, DEFAULT_DICTIONARY)).toBe(expected);
  });

  it("matches pattern characters literally and keeps $ in replacements", () => {
    const dictionary = [{ spoken: "c.d", replacement: "$1 cost" }];
    expect(applyDictionaryTo("c.d and cxd", dictionary)).toBe("$1 cost and cxd");
  });
});

it.each([
  ["", 0],
  ["  one  two\nthree\t", 3],
])("counts the words of %j as %i", (text, count) => {
  expect(wordCount(text)).toBe(count);
});

it.each([
  ["RightControl", "CommandOrControl+Shift+Space"],
  ["Alt+F9", "Alt+F9"],
])("maps the hotkey %s to %s", (hotkey, accelerator) => {
  expect(acceleratorOf(hotkey)).toBe(accelerator);
});
