import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { LEVEL_POLL_MS, VoiceRecorder, type RecorderDeps } from "./recorder";
import type { VoiceTarget } from "./transcribe";
import { DEFAULT_VOICE_SETTINGS, applyDictionaryTo, DEFAULT_DICTIONARY } from "./voiceStore";

const PANE: VoiceTarget = { kind: "terminal", paneId: "pane-1" };
const SAMPLES = new Uint8Array(new Float32Array([0.1, -0.1]).buffer);

function setup(overrides: Partial<RecorderDeps> = {}) {
  const native = vi.fn(async (cmd: string, _args?: Record<string, unknown>): Promise<unknown> => {
    if (cmd === "stop_recording") return SAMPLES;
    if (cmd === "current_level") return 0.5;
    return undefined;
  });
  const deps = {
    invoke: native as RecorderDeps["invoke"],
    now: () => Date.now(),
    settings: () => ({ ...DEFAULT_VOICE_SETTINGS, language: "fr", clipboardRestoreMs: 250 }),
    customInstructions: () => "",
    applyDictionary: (text: string) => applyDictionaryTo(text, DEFAULT_DICTIONARY),
    addTranscription: vi.fn(),
    transcribe: vi.fn(async () => "ship it with next js"),
    rewrite: vi.fn(async (text: string) => text.toUpperCase()),
    deliver: vi.fn((_text: string, _target: VoiceTarget) => true),
    ...overrides,
  };
  const recorder = new VoiceRecorder(deps);
  const commands = () => native.mock.calls.map(([cmd]) => cmd).filter((cmd) => cmd !== "current_level");
  return { recorder, deps, native, commands };
}

/** Lets the pipeline's awaits settle without moving the clock. */
const settle = () => vi.advanceTimersByTimeAsync(0);

beforeEach(() => {
  vi.useFakeTimers();
  vi.spyOn(console, "warn").mockImplementation(() => {});
  vi.spyOn(console, "error").mockImplementation(() => {});
});

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("hold to talk", () => {
  it("records a 200 ms hold until the release and delivers to the captured pane", async () => {
    const { recorder, deps, commands } = setup();
    await recorder.pttPress(() => PANE);
    expect(recorder.current.state).toBe("listening");
    await vi.advanceTimersByTimeAsync(200);
    await recorder.end();
    expect(recorder.current.state).toBe("idle");
    expect(commands()).toEqual(["start_recording", "stop_recording"]);
    expect(deps.transcribe).toHaveBeenCalledWith(new Float32Array([0.1, -0.1]), "fr");
    expect(deps.deliver).toHaveBeenCalledWith("ship it with Next.js", PANE);
    expect(deps.addTranscription).toHaveBeenCalledWith({
      text: "ship it with Next.js",
      at: Date.now(),
      durationMs: 200,
      wordCount: 4,
      source: "Cloud",
    });
  });

  it.each([
    [200, "listening"],
    [400, "idle"],
  ])("a second press %i ms into a recording leaves it %s", async (ms, state) => {
    const { recorder } = setup();
    await recorder.pttPress(() => PANE);
    await vi.advanceTimersByTimeAsync(ms);
    await recorder.pttPress(() => PANE);
    await settle();
    expect(recorder.current.state).toBe(state);
  });
});

describe("the state machine", () => {
  it("polls the level every 60 ms only while listening and zeroes it on the end", async () => {
    const { recorder, native } = setup();
    await recorder.toggle();
    await vi.advanceTimersByTimeAsync(LEVEL_POLL_MS * 3);
    expect(native.mock.calls.filter(([cmd]) => cmd === "current_level")).toHaveLength(3);
    expect(recorder.current.level).toBe(0.5);
    const ending = recorder.toggle();
    expect(recorder.current).toMatchObject({ state: "processing", level: 0 });
    await ending;
    native.mockClear();
    await vi.advanceTimersByTimeAsync(LEVEL_POLL_MS * 3);
    expect(native).not.toHaveBeenCalled();
  });

  it("starts once for overlapping begins and ignores toggles while processing", async () => {
    let release!: () => void;
    const { recorder, commands } = setup({ transcribe: () => new Promise((r) => (release = () => r("x"))) });
    await Promise.all([recorder.begin(), recorder.begin()]);
    expect(commands()).toEqual(["start_recording"]);
    const ending = recorder.end();
    await settle();
    await recorder.toggle();
    expect(recorder.current.state).toBe("processing");
    release();
    await ending;
    expect(commands()).toEqual(["start_recording", "stop_recording"]);
  });

  it("honours a release that arrives while the microphone is still opening", async () => {
    let opened!: () => void;
    const { recorder, native, commands } = setup();
    native.mockImplementationOnce(() => new Promise((r) => (opened = () => r(undefined))));
    const starting = recorder.begin();
    await recorder.end();
    opened();
    await starting;
    expect(recorder.current.state).toBe("idle");
    expect(commands()).toEqual(["start_recording", "stop_recording"]);
  });

  it("stays idle with the native message when the microphone can't start, and the next begin clears it", async () => {
    const { recorder, native } = setup();
    native.mockRejectedValueOnce(new Error("No microphone found."));
    await recorder.begin();
    expect(recorder.current).toMatchObject({ state: "idle", error: "No microphone found." });
    await recorder.begin();
    expect(recorder.current).toMatchObject({ state: "listening", error: null });
  });
});

describe("after a recording", () => {
  async function record(overrides: Partial<RecorderDeps>) {
    const rig = setup(overrides);
    await rig.recorder.begin();
    await rig.recorder.end();
    return rig;
  }

  it("sends undelivered text to the front application with the restore delay", async () => {
    const { native, deps } = await record({ deliver: () => false });
    expect(native).toHaveBeenCalledWith("inject_text", { text: "ship it with Next.js", restoreDelayMs: 250 });
    expect(deps.addTranscription).toHaveBeenCalled();
  });

  it.each([
    ["a rewrite", async (t: string) => t.toUpperCase(), "SHIP IT WITH NEXT.JS"],
    ["a failing rewrite", async () => Promise.reject(new Error("down")), "ship it with Next.js"],
  ])("applies custom instructions and survives %s", async (_, rewrite, text) => {
    const { deps } = await record({ customInstructions: () => "Shout", rewrite });
    expect(deps.deliver).toHaveBeenCalledWith(text, { kind: "none" });
  });

  it("skips the rewrite for blank instructions and sends no language for 'auto'", async () => {
    const { deps } = await record({ settings: () => DEFAULT_VOICE_SETTINGS, customInstructions: () => "  " });
    expect(deps.rewrite).not.toHaveBeenCalled();
    expect(deps.transcribe).toHaveBeenCalledWith(expect.any(Float32Array), undefined);
  });

  it("only warns about an empty transcription", async () => {
    const { deps, native, recorder } = await record({ transcribe: async () => "  " });
    expect(console.warn).toHaveBeenCalledWith("[VOICE] transcription was EMPTY — nothing to inject");
    expect(deps.deliver).not.toHaveBeenCalled();
    expect(native).not.toHaveBeenCalledWith("inject_text", expect.anything());
    expect(recorder.current.error).toBeNull();
  });

  it.each([
    ["transcription", { transcribe: async () => Promise.reject(new Error("Not connected to Tarsel.")) }, "Not connected to Tarsel."],
    ["injection", { deliver: () => false, invoke: (async (cmd: string) => {
      if (cmd === "inject_text") throw new Error("Allow Accessibility access.");
      return cmd === "stop_recording" ? SAMPLES : undefined;
    }) as RecorderDeps["invoke"] }, "Allow Accessibility access."],
  ])("shows a failed %s, keeps no history and returns to idle", async (_, overrides, message) => {
    const { deps, recorder } = await record(overrides);
    expect(recorder.current).toMatchObject({ state: "idle", error: message });
    expect(deps.addTranscription).not.toHaveBeenCalled();
    expect(console.error).toHaveBeenCalledWith("[VOICE] pipeline error:", expect.any(Error));
  });
});
