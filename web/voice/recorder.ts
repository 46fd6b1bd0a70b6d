// The dictation state machine, free of React: idle → listening → processing → idle. The
// widget and the global shortcut both drive one instance, and read its state here rather
// than from a render, so a handler registered long ago still sees the current state.
import { errorMessage } from "../foundation/ipc";
import type { Transcription, VoiceSettings } from "./voiceStore";
import { wordCount } from "./voiceStore";
import type { VoiceTarget } from "./transcribe";
import { samplesOf } from "./wav";

export type RecorderState = "idle" | "listening" | "processing";

export const LEVEL_POLL_MS = 60;
/** A second press sooner than this after the start is key bounce, not "stop". */
export const MIN_PRESS_MS = 350;

export interface RecorderDeps {
  invoke<T>(cmd: string, args?: Record<string, unknown>): Promise<T>;
  now(): number;
  settings(): VoiceSettings;
  customInstructions(): string;
  applyDictionary(text: string): string;
  addTranscription(entry: Omit<Transcription, "id">): void;
  transcribe(samples: Float32Array, language?: string): Promise<string>;
  rewrite(text: string, instructions: string): Promise<string>;
  deliver?(text: string, target: VoiceTarget): boolean | Promise<boolean>;
}

export interface RecorderSnapshot {
  state: RecorderState;
  level: number;
  error: string | null;
}

export class VoiceRecorder {
  private snapshot: RecorderSnapshot = { state: "idle", level: 0, error: null };
  private starting = false;
  /** A release that arrived while the microphone was still opening. */
  private endRequested = false;
  private startedAt = 0;
  private poll: ReturnType<typeof setInterval> | null = null;
  private target: VoiceTarget = { kind: "none" };
  private readonly listeners = new Set<() => void>();

  constructor(private readonly deps: RecorderDeps) {}

  get current(): RecorderSnapshot {
    return this.snapshot;
  }

  subscribe(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  private set(changes: Partial<RecorderSnapshot>): void {
    this.snapshot = { ...this.snapshot, ...changes };
    for (const listener of [...this.listeners]) listener();
  }

  captureTarget(capture: () => VoiceTarget): void {
    this.target = capture();
  }

  async begin(): Promise<void> {
    if (this.snapshot.state !== "idle" || this.starting) return;
    this.starting = true;
    this.endRequested = false;
    this.set({ error: null });
    try {
      await this.deps.invoke("start_recording");
    } catch (e) {
      this.set({ error: errorMessage(e) });
      return;
    } finally {
      this.starting = false;
    }
    this.startedAt = this.deps.now();
    this.set({ state: "listening" });
    this.poll = setInterval(() => void this.pollLevel(), LEVEL_POLL_MS);
    // Otherwise a quick tap would leave the microphone open with nothing to stop it.
    if (this.endRequested) await this.end();
  }

  private async pollLevel(): Promise<void> {
    let level = 0;
    try {
      const reply = await this.deps.invoke<unknown>("current_level");
      level = typeof reply === "number" && Number.isFinite(reply) ? reply : 0;
    } catch {
      level = 0;
    }
    // A reply that lands after the recording ended must not revive the meter.
    if (this.snapshot.state === "listening") this.set({ level });
  }

  private stopPolling(): void {
    if (this.poll !== null) clearInterval(this.poll);
    this.poll = null;
  }

  async end(): Promise<void> {
    if (this.starting) this.endRequested = true;
    if (this.snapshot.state !== "listening") return;
    this.stopPolling();
    const durationMs = this.deps.now() - this.startedAt;
    this.set({ level: 0, state: "processing" });
    try {
      await this.pipeline(durationMs);
    } catch (e) {
      console.error("[VOICE] pipeline error:", e);
      this.set({ error: errorMessage(e) });
    } finally {
      this.set({ state: "idle" });
    }
  }

  async toggle(): Promise<void> {
    if (this.snapshot.state === "listening") return this.end();
    if (this.snapshot.state === "idle") return this.begin();
  }

  async pttPress(capture: () => VoiceTarget): Promise<void> {
    if (this.snapshot.state === "listening") {
      if (this.deps.now() - this.startedAt > MIN_PRESS_MS) await this.end();
      return;
    }
    if (this.snapshot.state === "idle") {
      this.captureTarget(capture);
      await this.begin();
    }
  }

  /** Stops the level poll for good (the widget unmounted). */
  dispose(): void {
    this.stopPolling();
  }

  private async pipeline(durationMs: number): Promise<void> {
    const { deps } = this;
    const samples = samplesOf(await deps.invoke<unknown>("stop_recording"));
    const settings = deps.settings();
    const language = settings.language === "auto" ? undefined : settings.language;
    let text = deps.applyDictionary(await deps.transcribe(samples, language));
    const instructions = deps.customInstructions();
    if (instructions.trim() !== "") {
      try {
        text = await deps.rewrite(text, instructions);
      } catch {
        // The rewrite is optional polish; the plain transcription still goes out.
      }
    }
    if (text.trim() === "") {
      console.warn("[VOICE] transcription was EMPTY — nothing to inject");
      return;
    }
    const delivered = deps.deliver ? await deps.deliver(text, this.target) : false;
    if (!delivered) {
      await deps.invoke("inject_text", { text, restoreDelayMs: settings.clipboardRestoreMs });
    }
    deps.addTranscription({
      text,
      at: deps.now(),
      durationMs,
      wordCount: wordCount(text),
      source: "Cloud",
    });
  }
}
