// Output towards the terminal component, paced so that one flooding pane cannot take the
// page from the others or from the user's typing:
// - the focused pane's output is written as it comes;
// - a pane that is not focused has its output held and written in one piece every 50 ms
//   (every 200 ms while the user types), a hidden one (a background tab) every second, so
//   they parse in large batches and draw at a reduced rate;
// - while the user types, such a pane reads once per batch and in small pieces (64 KiB per
//   200 ms batch, 256 KiB per second when hidden): its next read waits until the batch is
//   written, so a flood elsewhere gets a trickle of the bridge and the page, the echo of
//   each key is not queued behind it, and the program behind it waits on its writes as it
//   would on a slow terminal;
// - right after a key, a batch that falls due waits until the focused pane has drawn the
//   key's echo (100 ms at most, however fast the keys come), so the echo's frame is not
//   also theirs;
// - reading pauses while more than 1 MiB is held or written but not yet taken in by the
//   terminal (its write callbacks, asked for every ~128 KiB), and resumes at 256 KiB.
import { ECHO_WAIT_MS, type TypingSignals } from "./inputActivity";
import type { PtyChunk } from "./ptyClient";

export type OutputPriority = "focused" | "background" | "hidden";

const FLUSH_MS: Record<Exclude<OutputPriority, "focused">, number> = {
  background: 50,
  hidden: 1000,
};
/** While the user types, other visible panes draw less often: each of their frames delays the echo. */
const TYPING_FLUSH_MS = 200;
/** How often a batch held for an echo looks again. */
const ECHO_RETRY_MS = 8;
const AS_IF_TYPING: TypingSignals = { typing: () => true };
const READ_CAP: Record<Exclude<OutputPriority, "focused">, number> = {
  background: 64 * 1024,
  hidden: 256 * 1024,
};
const CALLBACK_BYTES = 128 * 1024;
const PAUSE_BYTES = 1024 * 1024;
const RESUME_BYTES = 256 * 1024;

export interface PacedTerminal {
  write(data: string | Uint8Array, callback?: () => void): void;
}

export interface PacedReader {
  pauseReading(): void;
  resumeReading(): void;
  /** The most the next reads may bring; null: as much as the core gives. */
  setReadCap?(bytes: number | null): void;
}

/** Runs of byte chunks joined into one array each; text chunks stay as they are. */
export function joinChunks(chunks: readonly PtyChunk[]): PtyChunk[] {
  const out: PtyChunk[] = [];
  let run: Uint8Array[] = [];
  const endRun = (): void => {
    if (run.length === 1) out.push(run[0]!);
    else if (run.length > 1) {
      const joined = new Uint8Array(run.reduce((n, c) => n + c.length, 0));
      let at = 0;
      for (const c of run) {
        joined.set(c, at);
        at += c.length;
      }
      out.push(joined);
    }
    run = [];
  };
  for (const chunk of chunks) {
    if (typeof chunk === "string") {
      endRun();
      out.push(chunk);
    } else {
      run.push(chunk);
    }
  }
  endRun();
  return out;
}

export class OutputPacer {
  private held: PtyChunk[] = [];
  private heldBytes = 0;
  private flushTimer: ReturnType<typeof setTimeout> | null = null;
  /** Written since the last write that asked for a callback. */
  private unacknowledged = 0;
  /** Written and covered by a callback that has not come yet. */
  private inFlight = 0;
  private readPaused = false;
  /** Over the backlog limit, until the terminal has caught up. */
  private behind = false;
  /** Reading waits for the batch being held (the user is typing elsewhere). */
  private batchWaiting = false;
  private disposed = false;

  constructor(
    private readonly terminal: PacedTerminal,
    private readonly reader: PacedReader,
    private readonly priority: () => OutputPriority = () => "focused",
    private readonly input: TypingSignals = AS_IF_TYPING,
  ) {}

  /** Shows output now or holds it for the pane's next batch. */
  show(data: PtyChunk): void {
    if (this.disposed) return;
    const priority = this.priority();
    const typing = this.input.typing();
    const cap = priority === "focused" || !typing ? null : READ_CAP[priority];
    this.reader.setReadCap?.(cap);
    if (priority === "focused" && this.held.length === 0) {
      this.write(data);
      this.input.noteEcho?.();
      return;
    }
    this.held.push(data);
    this.heldBytes += data.length;
    if (priority === "focused") {
      this.flush();
      return;
    }
    this.batchWaiting = cap !== null;
    this.updateReading();
    if (this.flushTimer === null) this.flushLater(typing && priority === "background" ? TYPING_FLUSH_MS : FLUSH_MS[priority]);
  }

  /** `waited`: how long the due batch has waited for echoes; keys faster than their echoes must not hold it for good. */
  private flushLater(ms: number, waited = 0): void {
    this.flushTimer = setTimeout(() => {
      this.flushTimer = null;
      const waitForEcho = this.priority() !== "focused" && waited < ECHO_WAIT_MS && this.input.awaitingEcho?.();
      if (waitForEcho) this.flushLater(ECHO_RETRY_MS, waited + ECHO_RETRY_MS);
      else this.flush();
    }, ms);
  }

  /** Writes what is held, at once (the pane came into focus or view, or text follows). */
  flush(): void {
    if (this.flushTimer !== null) clearTimeout(this.flushTimer);
    this.flushTimer = null;
    this.batchWaiting = false;
    if (this.held.length === 0 || this.disposed) {
      this.updateReading();
      return;
    }
    const held = this.held;
    this.held = [];
    this.heldBytes = 0;
    for (const piece of joinChunks(held)) this.write(piece);
    this.updateReading();
  }

  dispose(): void {
    this.disposed = true;
    if (this.flushTimer !== null) clearTimeout(this.flushTimer);
    this.flushTimer = null;
    this.held = [];
    this.heldBytes = 0;
  }

  private write(data: PtyChunk): void {
    this.unacknowledged += data.length;
    if (this.unacknowledged < CALLBACK_BYTES) {
      this.terminal.write(data);
      return;
    }
    const covered = this.unacknowledged;
    this.unacknowledged = 0;
    this.inFlight += covered;
    this.updateReading();
    this.terminal.write(data, () => {
      this.inFlight = Math.max(0, this.inFlight - covered);
      this.updateReading();
    });
  }

  private updateReading(): void {
    const backlog = this.inFlight + this.heldBytes;
    if (!this.behind && backlog > PAUSE_BYTES) this.behind = true;
    else if (this.behind && backlog <= RESUME_BYTES) this.behind = false;
    const pause = this.behind || this.batchWaiting;
    if (pause && !this.readPaused) {
      this.readPaused = true;
      this.reader.pauseReading();
    } else if (!pause && this.readPaused && !this.disposed) {
      this.readPaused = false;
      this.reader.resumeReading();
    }
  }
}
