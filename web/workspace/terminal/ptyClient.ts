// The page's client of one PTY session of the native core: spawns it once, keeps exactly one
// read outstanding, and passes writes and resizes on in the order they were made.
import { errorMessage, invoke } from "../../foundation/ipc";

export interface PtySpawnOptions {
  /** Accepted by the native side and ignored; TERM comes from `env`. */
  termName?: string;
  cols?: number | null;
  rows?: number | null;
  cwd?: string | null;
  env?: Record<string, string>;
  encoding?: string | null;
  handleFlowControl?: boolean | null;
  flowControlPause?: string | null;
  flowControlResume?: string | null;
}

/** Output as received: bytes (the bridge's form) or text. */
export type PtyChunk = string | Uint8Array;

export interface PtyExit {
  /** null when the native side reported something other than a number. */
  exitCode: number | null;
}

type Listener<T> = (value: T) => void;

const UNKNOWN_OUTPUT = "the terminal sent output in a form this page cannot read.";

/** A read reply as a chunk: byte views and number arrays become a Uint8Array; null if unusable. */
export function asChunk(reply: unknown): PtyChunk | null {
  if (typeof reply === "string" || reply instanceof Uint8Array) return reply;
  if (reply instanceof ArrayBuffer) return new Uint8Array(reply);
  if (ArrayBuffer.isView(reply)) {
    return new Uint8Array(reply.buffer, reply.byteOffset, reply.byteLength);
  }
  if (Array.isArray(reply) && reply.every((n) => Number.isInteger(n) && n >= 0 && n <= 255)) {
    return Uint8Array.from(reply as number[]);
  }
  return null;
}

function clampSize(value: number): number {
  return Number.isFinite(value) ? Math.min(65535, Math.max(1, Math.round(value))) : 1;
}

function defaultLog(message: string): void {
  console.error(message);
}

export class PtyClient {
  /** The native session id, once the spawn has resolved. */
  pid: number | null = null;
  /** The exit status has arrived. */
  exited = false;
  /** `kill` was called. */
  killed = false;
  /** Resolves with the session id; rejects with the spawn's error. */
  readonly spawned: Promise<number>;

  private readonly dataListeners = new Set<Listener<PtyChunk>>();
  private readonly exitListeners = new Set<Listener<PtyExit>>();
  private readonly loopEndListeners = new Set<Listener<void>>();
  /** Tail of the write chain: each write starts when the one before it has finished. */
  private writeChain: Promise<void>;
  private pendingSize: { cols: number; rows: number } | null = null;
  private resizing = false;
  private paused = false;
  private readCap: number | null = null;
  private wakeReader: (() => void) | null = null;
  private killing: Promise<void> | null = null;

  constructor(
    file: string,
    args: string[],
    options: PtySpawnOptions = {},
    private readonly log: (message: string) => void = defaultLog,
  ) {
    if (typeof file !== "string" || file.trim() === "") {
      throw new Error("No program was given to start in the terminal.");
    }
    if (!Array.isArray(args) || args.some((arg) => typeof arg !== "string")) {
      throw new Error("The shell's arguments must be a list of text.");
    }
    this.spawned = invoke<unknown>("plugin:pty|spawn", {
      file,
      args,
      termName: options.termName ?? "Terminal",
      cols: options.cols ?? null,
      rows: options.rows ?? null,
      cwd: options.cwd ?? null,
      env: options.env ?? {},
      encoding: options.encoding ?? null,
      handleFlowControl: options.handleFlowControl ?? null,
      flowControlPause: options.flowControlPause ?? null,
      flowControlResume: options.flowControlResume ?? null,
    }).then((pid) => {
      if (typeof pid !== "number" || !Number.isInteger(pid) || pid < 0) {
        throw new Error("The terminal session started without a usable session id.");
      }
      return pid;
    });
    this.writeChain = this.spawned.then(
      () => {},
      () => {},
    );
    this.spawned.then(
      (pid) => {
        this.pid = pid;
        if (this.killed) return;
        void this.readLoop(pid);
        this.waitForExit(pid);
      },
      // The owner reports a failed spawn; queued writes and resizes are dropped.
      () => {},
    );
  }

  onData(listener: Listener<PtyChunk>): () => void {
    return subscribe(this.dataListeners, listener);
  }

  onExit(listener: Listener<PtyExit>): () => void {
    return subscribe(this.exitListeners, listener);
  }

  /** Called once when the read loop stops, for whatever reason. */
  onReadLoopEnd(listener: Listener<void>): () => void {
    return subscribe(this.loopEndListeners, listener);
  }

  /** Queues a write behind the spawn and every earlier write; resolves when it is done. */
  write(data: string | Uint8Array): Promise<void> {
    if (this.killed) return Promise.resolve();
    this.writeChain = this.writeChain.then(async () => {
      const pid = this.pid;
      if (pid === null || this.killed) return;
      try {
        await invoke<null>("plugin:pty|write", { pid, data });
      } catch (err) {
        if (!this.killed) this.log(`[TERM] Writing error: ${errorMessage(err)}`);
      }
    });
    return this.writeChain;
  }

  /** Resizes after the spawn; sizes asked for while one is on its way collapse to the latest. */
  resize(cols: number, rows: number): void {
    if (this.killed) return;
    this.pendingSize = { cols: clampSize(cols), rows: clampSize(rows) };
    if (this.resizing) return;
    this.resizing = true;
    this.spawned.then(
      () => void this.sendResizes(),
      () => {
        this.resizing = false;
      },
    );
  }

  /** Holds back the next read until `resumeReading` (the display is behind). */
  pauseReading(): void {
    this.paused = true;
  }

  /** The most each later read may bring; null: as much as the core gives at once. */
  setReadCap(bytes: number | null): void {
    this.readCap = bytes;
  }

  resumeReading(): void {
    this.paused = false;
    const wake = this.wakeReader;
    this.wakeReader = null;
    wake?.();
  }

  /** Marks the client killed and ends the session once it has started. */
  kill(): Promise<void> {
    if (this.killing) return this.killing;
    this.killed = true;
    this.resumeReading();
    this.killing = this.spawned.then(
      async (pid) => {
        await invoke<null>("plugin:pty|kill", { pid });
      },
      () => {},
    );
    return this.killing;
  }

  private async readLoop(pid: number): Promise<void> {
    try {
      while (!this.killed) {
        if (this.paused) await new Promise<void>((wake) => (this.wakeReader = wake));
        if (this.killed) return;
        let reply: unknown;
        try {
          const cap = this.readCap;
          reply = await invoke<unknown>("plugin:pty|read", cap === null ? { pid } : { pid, cap });
        } catch (err) {
          const message = errorMessage(err);
          if (!this.killed && !message.includes("EOF")) {
            this.log(`[TERM] Reading error: ${message}`);
          }
          return;
        }
        if (this.killed) return;
        const chunk = asChunk(reply);
        if (chunk === null) {
          this.log(`[TERM] Reading error: ${UNKNOWN_OUTPUT}`);
          return;
        }
        // An empty chunk is the end of output; every later read would answer the same at once.
        if (chunk.length === 0) return;
        emit(this.dataListeners, chunk, this.log);
      }
    } finally {
      emit(this.loopEndListeners, undefined, this.log);
    }
  }

  private waitForExit(pid: number): void {
    invoke<unknown>("plugin:pty|exitstatus", { pid }).then(
      (code) => {
        this.exited = true;
        const exitCode = typeof code === "number" && Number.isFinite(code) ? code : null;
        emit(this.exitListeners, { exitCode }, this.log);
      },
      (err) => {
        if (!this.killed) this.log(`[TERM] Exit status error: ${errorMessage(err)}`);
      },
    );
  }

  private async sendResizes(): Promise<void> {
    try {
      while (this.pendingSize && !this.killed && this.pid !== null) {
        const { cols, rows } = this.pendingSize;
        this.pendingSize = null;
        try {
          await invoke<null>("plugin:pty|resize", { pid: this.pid, cols, rows });
        } catch (err) {
          if (!this.killed) this.log(`[TERM] Resize error: ${errorMessage(err)}`);
        }
      }
    } finally {
      this.resizing = false;
    }
  }
}

function subscribe<T>(set: Set<Listener<T>>, listener: Listener<T>): () => void {
  // Wrapped, so one function subscribed twice is two subscriptions.
  const entry: Listener<T> = (value) => listener(value);
  set.add(entry);
  return () => {
    set.delete(entry);
  };
}

function emit<T>(set: Set<Listener<T>>, value: T, log: (message: string) => void): void {
  for (const listener of set) {
    try {
      listener(value);
    } catch (err) {
      log(`[TERM] terminal listener failed: ${errorMessage(err)}`);
    }
  }
}
