// @vitest-environment happy-dom
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";

import { useVoiceStore, VOICE_STATE_KEY } from "../voice/voiceStore";
import { VoicePage } from "./VoicePage";

const stored = () => JSON.parse(localStorage.getItem(VOICE_STATE_KEY) ?? "{}");

beforeEach(() => {
  localStorage.clear();
  useVoiceStore.getState().reload();
});

afterEach(cleanup);

const leaveWith = (label: string, text: string) => {
  const field = screen.getByLabelText(label);
  fireEvent.change(field, { target: { value: text } });
  fireEvent.blur(field);
};

describe("the Voice page", () => {
  it.each<[string, () => void, Record<string, unknown>]>([
    ["the recording mode", () => fireEvent.change(screen.getByLabelText("Recording"), { target: { value: "toggle" } }),
      { recordingMode: "toggle" }],
    ["the language", () => fireEvent.change(screen.getByLabelText("Language"), { target: { value: "de" } }),
      { language: "de" }],
    ["a typed shortcut", () => leaveWith("Shortcut", " Alt+Space "), { hotkey: "Alt+Space" }],
  ])("stores %s in the voice record", (_, change, expected) => {
    render(<VoicePage />);
    change();
    expect(useVoiceStore.getState().settings).toMatchObject(expected);
    expect(stored().settings).toMatchObject(expected);
  });

  it("keeps the shortcut when the field is left blank, and names the default by its own name", () => {
    useVoiceStore.getState().setSettings({ hotkey: "Alt+V" });
    render(<VoicePage />);
    leaveWith("Shortcut", "  ");
    expect(useVoiceStore.getState().settings.hotkey).toBe("Alt+V");
    expect((screen.getByLabelText("Shortcut") as HTMLInputElement).value).toBe("Alt+V");
    leaveWith("Shortcut", "CommandOrControl+Shift+Space");
    expect(stored().settings.hotkey).toBe("RightControl");
  });

  it("adds and removes dictionary entries and stores the custom instructions", () => {
    render(<VoicePage />);
    fireEvent.change(screen.getByLabelText("Spoken"), { target: { value: " type script " } });
    fireEvent.change(screen.getByLabelText("Replacement"), { target: { value: "TypeScript" } });
    fireEvent.click(screen.getByRole("button", { name: "Add" }));
    fireEvent.click(screen.getByRole("button", { name: "Remove “web hook”" }));
    expect(stored().dictionary).toEqual([
      { spoken: "next js", replacement: "Next.js" },
      { spoken: "tarsel", replacement: "Tarsel" },
      { spoken: "type script", replacement: "TypeScript" },
    ]);
    expect((screen.getByLabelText("Spoken") as HTMLInputElement).value).toBe("");

    fireEvent.change(screen.getByLabelText("Custom instructions"), { target: { value: "Keep it short." } });
    expect(stored().customInstructions).toBe("Keep it short.");
  });
});
