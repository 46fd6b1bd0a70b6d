// @vitest-environment happy-dom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { installFakeBridge, type FakeBridge } from "../foundation/fakeBridge";
import { setVoiceConfig } from "./transcribe";
import { GLOBAL_SHORTCUT_EVENT } from "./globalShortcut";
import { useVoiceStore } from "./voiceStore";
import { VoiceWidget } from "./VoiceWidget";

const ACCEL = "CommandOrControl+Shift+Space";
let bridge: FakeBridge;

const calls = () => bridge.invoke.mock.calls.filter(([cmd]) => cmd !== "current_level");
const pill = () => document.querySelector<HTMLElement>(".vw-pill")!;
const press = (state: "Pressed" | "Released", shortcut = ACCEL) =>
  act(async () => bridge.emit(GLOBAL_SHORTCUT_EVENT, { shortcut, state }));

beforeEach(async () => {
  localStorage.clear();
  useVoiceStore.getState().reload();
  bridge = installFakeBridge((cmd) => (cmd === "stop_recording" ? new Uint8Array(8) : cmd === "current_level" ? 0.3 : null));
  await window.__TARSEL_IPC__!.ready();
  vi.spyOn(console, "error").mockImplementation(() => {});
});

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

async function mount() {
  const view = render(<VoiceWidget />);
  // The configuration is set on mount; a session-less one makes transcription refuse.
  setVoiceConfig({ platformUrl: "https://p.example.test", getAuthToken: () => null });
  await vi.waitFor(() => expect(calls()).toContainEqual(["plugin:global-shortcut|register", { shortcuts: [ACCEL] }]));
  return view;
}

describe("the voice widget", () => {
  it("records while the shortcut is held and shows the pipeline's error", async () => {
    await mount();
    await press("Pressed");
    await vi.waitFor(() => expect(pill().dataset.voiceState).toBe("listening"));
    expect(pill().className).toContain("vw-listening");
    await vi.waitFor(() => expect(document.querySelectorAll(".vw-bar")).toHaveLength(5));
    await press("Released", "Alt+X");
    expect(pill().dataset.voiceState).toBe("listening");
    await press("Released");
    await vi.waitFor(() => expect(pill().dataset.voiceState).toBe("idle"));
    // Once idle the status area only opens under the pointer.
    expect(document.querySelector(".vw-status-area")).toBeNull();
    fireEvent.pointerEnter(pill());
    expect(screen.getByTitle("Not connected to Tarsel.").textContent).toBe("Not connected to Tarsel.");
    expect(calls().map(([cmd]) => cmd)).toContain("stop_recording");
  });

  it("toggles from the button in click mode and re-registers a changed hotkey", async () => {
    await mount();
    act(() => useVoiceStore.getState().setSettings({ recordingMode: "click", hotkey: "Alt+F9" }));
    await vi.waitFor(() =>
      expect(calls()).toContainEqual(["plugin:global-shortcut|register", { shortcuts: ["Alt+F9"] }]),
    );
    expect(calls()).toContainEqual(["plugin:global-shortcut|unregister", { shortcuts: [ACCEL] }]);
    const mic = screen.getByTitle("Click to record");
    await act(async () => fireEvent.click(mic));
    await vi.waitFor(() => expect(pill().dataset.voiceState).toBe("listening"));
    await press("Released", "Alt+F9");
    expect(pill().dataset.voiceState).toBe("listening");
    await act(async () => fireEvent.click(mic));
    await vi.waitFor(() => expect(pill().dataset.voiceState).toBe("idle"));
  });

  it("unregisters the shortcut when it unmounts", async () => {
    const view = await mount();
    view.unmount();
    await vi.waitFor(() =>
      expect(calls().at(-1)).toEqual(["plugin:global-shortcut|unregister", { shortcuts: [ACCEL] }]),
    );
  });
});
