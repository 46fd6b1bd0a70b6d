// @vitest-environment happy-dom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { installFakeBridge, type FakeBridge } from "../foundation/fakeBridge";
import { HomeView } from "../frame/HomeView";
import { setPlatformOriginForTests } from "../platform/origin";
import { OPENED_NOTE_MS, useVoiceCompanion } from "./companion";

let bridge: FakeBridge;
let fail = false;

function Home() {
  const companion = useVoiceCompanion();
  return <HomeView onOpenVoice={companion.open} voiceNote={companion.note} />;
}

const note = () => screen.queryByRole("status")?.textContent ?? null;
const click = () => act(async () => fireEvent.click(screen.getByRole("button", { name: "TarselVoice" })));

beforeEach(() => {
  vi.useFakeTimers();
  fail = false;
  setPlatformOriginForTests("https://tarsel.example.test");
  bridge = installFakeBridge((cmd) => {
    if (cmd === "plugin:opener|open_url" && fail) throw "Refused";
    return null;
  });
  render(<Home />);
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe("the TarselVoice button", () => {
  it("asks for the companion and hints at the download for 6 s", async () => {
    await click();
    expect(bridge.invoke).toHaveBeenCalledWith("plugin:opener|open_url", { url: "tarselvoice://open" });
    expect(note()).toBe("Nothing opened? Install TarselVoice from tarsel.example.test/download.");
    await act(() => vi.advanceTimersByTimeAsync(OPENED_NOTE_MS - 1));
    expect(note()).not.toBeNull();
    await act(() => vi.advanceTimersByTimeAsync(1));
    expect(note()).toBeNull();
  });

  it("keeps the not-installed note until the next click", async () => {
    fail = true;
    await click();
    const missing = "TarselVoice isn't installed — get it at tarsel.example.test/download.";
    expect(note()).toBe(missing);
    await act(() => vi.advanceTimersByTimeAsync(OPENED_NOTE_MS * 2));
    expect(note()).toBe(missing);
    fail = false;
    await click();
    expect(note()).toMatch(/^Nothing opened\?/);
  });
});
