import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";

import { invokeInPage, startApp, tempDir, waitFor, type Browser, type RunningApp } from "../support/app.ts";
import { startPlatformService, type PlatformService } from "../support/platformService.ts";
import { signInWithKey } from "../support/signIn.ts";
import { startSoundServer, type SoundServer } from "../support/soundServer.ts";
import { startTranscriber, type Heard, type Transcriber } from "../support/transcriber.ts";

// Dictation from end to end: the shortcut held on the X server, a tone played into a private
// sound server as the microphone, the recording sent through a real platform service to a
// scripted transcription upstream, and its text typed into the focused terminal.

const SPOKEN = "echo dictated words";

const terminalText = (b: Browser) => b.execute(() => document.querySelector(".xterm-rows")?.textContent ?? "");
const voiceState = (b: Browser) => b.execute(() => document.querySelector("[data-voice-state]")?.getAttribute("data-voice-state"));
const xdotool = (...args: string[]) => execFileSync("xdotool", args);

describe("dictation", () => {
  let sound: SoundServer;
  let transcriber: Transcriber;
  let service: PlatformService;
  let app: RunningApp;

  before(async () => {
    sound = await startSoundServer();
    transcriber = await startTranscriber(() => SPOKEN);
    service = await startPlatformService({
      upstreams: { transcribe: transcriber.url },
      houseKeys: { transcribe: "house-transcription-key" },
    });
    process.env.TARSEL_PLATFORM_ORIGIN = service.origin;
    process.env.PULSE_SERVER = sound.address;
    const home = tempDir("tarsel-home-");
    writeFileSync(join(home, ".bashrc"), "PS1='$ '\n");
    writeFileSync(join(home, ".zshrc"), "PS1='$ '\n");
    const dir = join(home, "project");
    mkdirSync(dir);
    app = await startApp([dir], { home });
  });

  after(async () => {
    await app?.close();
    service?.stop();
    transcriber?.stop();
    sound?.stop();
    delete process.env.TARSEL_PLATFORM_ORIGIN;
    delete process.env.PULSE_SERVER;
  });

  it("types what was said into the focused terminal while the shortcut is held", async () => {
    const b = app.browser;
    await signInWithKey(b, service.createUserWithKey("dee@example.test", 100));
    await waitFor("the dictation shortcut", async () => {
      const outcome = await invokeInPage(b, "plugin:global-shortcut|is_registered", { shortcut: "CommandOrControl+Shift+Space" });
      return outcome.ok && outcome.value === true;
    });
    await (await b.$(".xterm")).waitForExist({ timeout: 15000 });
    await waitFor("the shell prompt", async () => (await terminalText(b)).includes("$"), 20000);
    await (await b.$(".xterm")).click();

    const tone = sound.playTone(440, 6);
    xdotool("keydown", "ctrl+shift+space");
    try {
      await waitFor("the widget to listen", async () => (await voiceState(b)) === "listening");
      await waitFor("the microphone to hear the tone", async () => {
        const level = await invokeInPage(b, "current_level");
        return level.ok && typeof level.value === "number" && level.value > 0.05;
      });
    } finally {
      xdotool("keyup", "space", "shift", "ctrl");
    }
    await waitFor("the words in the terminal", async () => (await terminalText(b)).includes(SPOKEN), 20000);
    await waitFor("the widget to settle", async () => (await voiceState(b)) === "idle");
    await tone.catch(() => undefined);

    assert.equal(transcriber.heard.length, 1);
    const [upload] = transcriber.heard as [Heard];
    assert.equal(upload!.authorization, "Bearer house-transcription-key");
    assert.equal(upload!.model, "whisper-large-v3-turbo");
    assert.equal(upload!.rate, 16000);
    // A half-scale sine has an RMS of about 0.35; silence or a broken resampler would not.
    assert.ok(upload!.rms > 0.1, `the recording is too quiet (rms ${upload!.rms})`);
  });
});
