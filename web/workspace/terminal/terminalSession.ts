// One mount of a terminal pane, without React or the DOM: the PTY session behind a terminal
// surface, shell integration, the block parser, watchdogs, agent launch, and the pane's
// channels. The view creates one per pane id and disposes of it on unmount.
import { createAgentLauncher, type AgentLauncher } from "../../agents/launchSequence";
import { hasAgentCommand } from "../../agents/agentConfig";
import { shellKindOf } from "../../agents/agentLaunch";
import { remove, writeTextFile } from "../../foundation/fs";
import { errorMessage } from "../../foundation/ipc";
import { tempDir } from "../../foundation/path";
import { BlockParser } from "../blocks/parser";
import type { CommandBlock } from "../blocks/types";
import { clearPaneBlocks, setPaneBlocks } from "../paneBlocks";
import { decodeForParser } from "./floodTail";
import type { Pane } from "../records";
import { droppedText, type DroppedData, typedDrop } from "./fileDrop";
import { type PaneCounters, registerPaneCounters } from "./forensics";
import { pasteImage, type PastedImage } from "./imagePaste";
import { InputLine } from "./inputLine";
import { registerLiveSession } from "./liveSessions";
import { injectIntoPane, registerPaneFocus, registerPaneInput } from "./paneChannels";
import { type PtyChunk, PtyClient, type PtyExit, type PtySpawnOptions } from "./ptyClient";
import { fromFirstMark, powershellScriptPath, type ShellLaunch, shellLaunch } from "./shells";
import { saveIntoWorkFolder } from "./workFolder";

/** The part of the terminal component a session uses (xterm's `Terminal` fits it). */
export interface TerminalSurface {
  readonly cols: number;
  readonly rows: number;
  write(data: string | Uint8Array, callback?: () => void): void;
  onData(listener: (data: string) => void): { dispose(): void };
  onBinary(listener: (data: string) => void): { dispose(): void };
  focus(): void;
}

/** The part of the PTY client a session uses. */
export type PtySession = Pick<
  PtyClient,
  | "exited"
  | "killed"
  | "spawned"
  | "onData"
  | "onExit"
  | "onReadLoopEnd"
  | "write"
  | "resize"
  | "kill"
  | "pauseReading"
  | "resumeReading"
>;

export interface TerminalSessionOptions {
  pane: Pane;
  /** The `shell` setting. */
  shell: string;
  /** Already opened in the pane's element. */
  terminal: TerminalSurface;
  /** Fits the terminal to its element. */
  fit(): void;
  isVisible(): boolean;
  isActive(): boolean;
  respawnPane(paneId: string): void;

  // Seams for tests; the defaults are the real services.
  createPty?: (file: string, args: string[], options: PtySpawnOptions) => PtySession;
  tempDir?: () => Promise<string>;
  writeScript?: (path: string, text: string) => Promise<void>;
  removeScript?: (path: string) => Promise<void>;
  deliverBlocks?: (paneId: string, blocks: readonly CommandBlock[]) => void;
  clearBlocks?: (paneId: string) => void;
  requestFrame?: (callback: () => void) => unknown;
  cancelFrame?: (handle: unknown) => void;
}

const ESC = "\x1b";
const RESET = `${ESC}[0m`;
const RED = `${ESC}[31m`;
const YELLOW = `${ESC}[33m`;
const DIM_GREY = `${ESC}[2;90m`;
const GREY_244 = `${ESC}[38;5;244m`;

export const EXITED_NOTICE = "[this shell has exited - close the pane or open a new terminal]";
export const WEDGED_MESSAGE =
  "[the shell produced no output after repeated respawns - the terminal subsystem looks " +
  "wedged. Restart the app.]";
export const STREAM_DIED_MESSAGE =
  "[terminal output stream died — this pane can no longer receive output. Close it and open " +
  "a new pane.]";
const QUICK_EXIT_LINES = [
  "The shell exited immediately — the workspace folder may be missing, or the shell " +
    "failed to start:",
  "Open a new workspace (Home) or re-pick the folder.",
] as const;

const FIRST_INJECTION_MS = 300;
const INJECTION_TICK_MS = 300;
const INJECTION_TICKS = new Set([6, 15]);
const INJECTION_LAST_TICK = 20;
const MAX_INJECTIONS = 3;
const HIDE_LIMIT_MS = 15 * 300 + 700;
const SILENT_WATCHDOG_MS = 10_000;
const MAX_RESPAWNS = 2;
const DEAD_STREAM_MS = 1500;
const QUICK_EXIT_MS = 2000;
const SNAPSHOT_MAX_WAIT_MS = 250;
const SETTLE_FITS_MS = [120, 400];
const SETTLE_FOCUS_MS = 50;

// Flow control towards the terminal component: a write callback every ~128 KiB; reading
// pauses while more than 8 of them are outstanding and resumes at 2.
const CALLBACK_BYTES = 128 * 1024;
const HIGH_CALLBACKS = 8;
const LOW_CALLBACKS = 2;

/** The size a session starts at: a cell that is not laid out yet gets a usable size. */
export function initialSize(cols: number, rows: number): { cols: number; rows: number } {
  const c = Math.max(2, Number.isFinite(cols) ? cols : 0);
  const r = Math.max(1, Number.isFinite(rows) ? rows : 0);
  return { cols: c < 60 ? 100 : c, rows: r < 8 ? 26 : r };
}

/** The bytes at the end of a chunk that start a UTF-8 character not finished in it. */
export function incompleteUtf8Tail(chunk: Uint8Array): Uint8Array {
  const end = chunk.length;
  for (let back = 1; back <= Math.min(3, end); back++) {
    const byte = chunk[end - back]!;
    if ((byte & 0xc0) === 0x80) continue; // a continuation byte: look further back
    const needed = byte >= 0xf0 ? 4 : byte >= 0xe0 ? 3 : byte >= 0xc0 ? 2 : 1;
    return needed > back ? chunk.subarray(end - back) : chunk.subarray(end);
  }
  return chunk.subarray(end);
}

/** Control characters of outside text shown in a note would act on the terminal. */
const printable = (text: string): string => text.replace(/[\u0000-\u001f\u007f-\u009f]/g, " ");

export class TerminalSession {
  readonly paneId: string;
  readonly counters: PaneCounters = { keysSent: 0, bytesReceived: 0, parseMs: 0 };

  private readonly options: TerminalSessionOptions;
  private readonly terminal: TerminalSurface;
  private readonly pane: Pane;
  private readonly mountedAt = Date.now();
  private readonly parser: BlockParser | null = null;
  private decoder = new TextDecoder("utf-8");
  /** Marks only come as escape sequences: plain floods may be parsed by their end alone. */
  private parseTails = false;
  private readonly inputLine = new InputLine();
  private readonly pty: PtySession | null = null;
  private readonly launcher: AgentLauncher | null = null;
  private readonly cleanups: (() => void)[] = [];
  private readonly timers = new Set<ReturnType<typeof setTimeout>>();
  private readonly frames = new Set<unknown>();
  private readonly requestFrame: (callback: () => void) => unknown;
  private readonly cancelFrame: (handle: unknown) => void;

  private disposed = false;
  private exited = false;
  private noSession = false;
  private exitNoticeShown = false;
  private parserErrorLogged = false;
  private ptySize = { cols: 0, rows: 0 };

  private hiding = false;
  private hidden: string[] = [];
  private lastHiddenBytes: Uint8Array | null = null;

  private injectText: string | null = null;
  private injections = 0;
  private injectionTicks = 0;
  private injectionInterval: ReturnType<typeof setInterval> | null = null;
  private scriptPath: string | null = null;

  private blocksChanged = false;
  private deliveryFrame: unknown = null;
  private deliveryTimer: ReturnType<typeof setTimeout> | null = null;

  private unacknowledged = 0;
  private pendingCallbacks = 0;
  private readPaused = false;

  constructor(options: TerminalSessionOptions) {
    this.options = options;
    this.terminal = options.terminal;
    this.pane = options.pane;
    this.paneId = options.pane.id;
    const raf = globalThis.requestAnimationFrame;
    this.requestFrame =
      options.requestFrame ??
      (typeof raf === "function"
        ? (callback) => raf(() => callback())
        : (callback) => setTimeout(callback, 16));
    this.cancelFrame =
      options.cancelFrame ??
      (typeof raf === "function"
        ? (handle) => globalThis.cancelAnimationFrame(handle as number)
        : (handle) => clearTimeout(handle as ReturnType<typeof setTimeout>));

    this.safely(() => options.fit());
    const size = initialSize(this.terminal.cols, this.terminal.rows);

    let launch: ShellLaunch;
    let pty: PtySession;
    try {
      launch = shellLaunch(options.shell);
      const create = options.createPty ?? ((f, a, o) => new PtyClient(f, a, o));
      pty = create(launch.program, launch.args, {
        cols: size.cols,
        rows: size.rows,
        cwd: this.pane.cwd ?? null,
        env: launch.env,
      });
    } catch (err) {
      this.spawnFailed(err);
      return;
    }
    this.pty = pty;
    this.ptySize = size;
    this.startSilentWatchdog();
    pty.spawned.catch((err: unknown) => {
      if (!this.disposed) this.spawnFailed(err);
    });

    this.cleanups.push(registerLiveSession(pty), registerPaneCounters(this.paneId, this.counters));
    const parser = new BlockParser({
      integration: launch.integration !== null,
      echoAfterOutput: launch.echoAfterOutput,
      now: () => performance.now(),
    });
    this.parser = parser;
    this.parseTails = launch.integration !== null && !launch.echoAfterOutput;
    this.cleanups.push(
      parser.onDirty(() => this.scheduleDelivery()),
      pty.onData(this.onChunk),
      pty.onExit(this.onExit),
      pty.onReadLoopEnd(() => this.later(DEAD_STREAM_MS, () => this.checkStream())),
      registerPaneInput(this.paneId, (text) => {
        if (!this.hasExited) void pty.write(text);
      }),
      registerPaneFocus(this.paneId, () => this.terminal.focus()),
    );
    const input = this.terminal.onData((data) => this.handleInput(data));
    const binary = this.terminal.onBinary((data) => this.handleBinary(data));
    this.cleanups.push(
      () => input.dispose(),
      () => binary.dispose(),
    );

    const agentPane = hasAgentCommand(this.pane.agentConfig);
    if (agentPane) {
      this.launcher = createAgentLauncher({
        paneId: this.paneId,
        config: this.pane.agentConfig,
        shell: options.shell,
        write: (data) => pty.write(data),
        beginSessionBlock: (command) => this.parser?.beginSessionBlock(command),
      });
    }
    if (launch.integration !== null) {
      this.hiding = !agentPane;
      if (this.hiding) this.later(HIDE_LIMIT_MS, () => this.release(false));
      this.prepareInjection(launch);
      this.later(FIRST_INJECTION_MS, () => this.inject());
      this.injectionInterval = setInterval(() => this.injectionTick(), INJECTION_TICK_MS);
    }
    this.settleView();
  }

  /** The process has ended (or never started). */
  get hasExited(): boolean {
    return this.exited || this.noSession;
  }

  /** Keys and pastes from the terminal component. */
  handleInput(data: string): void {
    if (this.disposed) return;
    if (this.hasExited || !this.pty) {
      if (!this.exitNoticeShown) {
        this.exitNoticeShown = true;
        this.printExitedNotice();
      }
      return;
    }
    this.counters.keysSent += 1;
    void this.pty.write(data);
    for (const line of this.inputLine.feed(data)) {
      this.withParser((parser) => parser.setTypedCommand(line));
    }
  }

  /** Fits the terminal to its element and tells the session a changed size. */
  fitAndResize(): void {
    if (this.disposed) return;
    this.safely(() => this.options.fit());
    const cols = Math.max(2, this.terminal.cols);
    const rows = Math.max(1, this.terminal.rows);
    if (!this.pty || (cols === this.ptySize.cols && rows === this.ptySize.rows)) return;
    this.ptySize = { cols, rows };
    this.pty.resize(cols, rows);
  }

  focus(): void {
    if (!this.disposed) this.terminal.focus();
  }

  /** Saves a pasted image into the working folder and types its path. */
  pasteImage(image: PastedImage): Promise<void> {
    return pasteImage(image, {
      note: (text) => this.note(text),
      save: (name, data) => saveIntoWorkFolder(name, data, this.pane.cwd),
      inject: (text) => injectIntoPane(this.paneId, text),
    });
  }

  /** Types what was dropped on the pane (quoted, without Enter). */
  drop(data: DroppedData): void {
    if (this.disposed) return;
    const text = droppedText(data);
    if (text === null) return;
    if (this.hasExited || !this.pty) {
      this.printExitedNotice();
      return;
    }
    void this.pty.write(typedDrop(text, shellKindOf(this.options.shell)));
  }

  /** Ends the session and releases everything the mount holds; safe to call twice. */
  dispose(): void {
    if (this.disposed) return;
    this.disposed = true;
    for (const timer of this.timers) clearTimeout(timer);
    this.timers.clear();
    for (const frame of this.frames) this.cancelFrame(frame);
    this.frames.clear();
    if (this.injectionInterval !== null) clearInterval(this.injectionInterval);
    this.launcher?.dispose();
    this.cancelDelivery();
    for (const cleanup of this.cleanups.splice(0)) this.safely(cleanup);
    (this.options.clearBlocks ?? clearPaneBlocks)(this.paneId);
    this.removeScriptFile();
    if (this.pty) {
      try {
        this.pty.kill().catch(() => {});
      } catch {
        // Unmounting goes on whatever the native side says.
      }
    }
  }

  // ---- output ----

  private readonly onChunk = (chunk: PtyChunk): void => {
    const length = chunk.length;
    this.counters.bytesReceived += length;
    this.launcher?.onOutput(length);
    if (this.hiding) {
      this.lastHiddenBytes = typeof chunk === "string" ? null : chunk;
    } else {
      this.show(chunk);
    }
    const started = performance.now();
    const text = typeof chunk === "string" ? chunk : this.textForParser(chunk);
    if (this.hiding) this.hidden.push(text);
    if (text !== "") this.withParser((parser) => parser.push(text));
    if (this.hiding && this.parser?.hasSeenMarkers()) this.release(true);
    this.counters.parseMs = (this.counters.parseMs ?? 0) + (performance.now() - started);
  };

  /** Text of a byte chunk for the parser: of a large plain chunk, only its end. */
  private textForParser(chunk: Uint8Array): string {
    const { text, decoder } = decodeForParser(chunk, this.decoder, this.parseTails && !this.hiding);
    this.decoder = decoder;
    return text;
  }

  /** Writes to the terminal, asking for an acknowledgement now and then to pace the reads. */
  private show(data: PtyChunk): void {
    this.unacknowledged += data.length;
    if (this.unacknowledged < CALLBACK_BYTES) {
      this.terminal.write(data);
      return;
    }
    this.unacknowledged = 0;
    this.pendingCallbacks += 1;
    if (this.pendingCallbacks > HIGH_CALLBACKS && !this.readPaused) {
      this.readPaused = true;
      this.pty?.pauseReading();
    }
    this.terminal.write(data, this.written);
  }

  private readonly written = (): void => {
    this.pendingCallbacks = Math.max(0, this.pendingCallbacks - 1);
    if (this.readPaused && this.pendingCallbacks <= LOW_CALLBACKS) {
      this.readPaused = false;
      this.pty?.resumeReading();
    }
  };

  /** Shows the output held back while the integration line was typed. */
  private release(fromMark: boolean): void {
    if (!this.hiding) return;
    this.hiding = false;
    const text = this.hidden.join("");
    this.hidden = [];
    const shown = fromMark ? fromFirstMark(text) : text;
    if (shown !== "") this.terminal.write(shown);
    // A character cut by the last held chunk continues in the next one, which goes to the
    // terminal as bytes: give it the start of that character too.
    const tail = this.lastHiddenBytes ? incompleteUtf8Tail(this.lastHiddenBytes) : null;
    this.lastHiddenBytes = null;
    if (tail && tail.length > 0) this.terminal.write(tail);
  }

  private withParser(feed: (parser: BlockParser) => void): void {
    if (!this.parser) return;
    try {
      feed(this.parser);
    } catch (err) {
      if (!this.parserErrorLogged) {
        this.parserErrorLogged = true;
        console.error(`[TERM] block parser error pane ${this.paneId}: ${errorMessage(err)}`);
      }
      this.release(false);
    }
  }

  private scheduleDelivery(): void {
    this.blocksChanged = true;
    if (this.disposed || this.deliveryTimer !== null) return;
    this.deliveryFrame = this.requestFrame(() => {
      this.deliveryFrame = null;
      this.deliver();
    });
    this.deliveryTimer = setTimeout(() => {
      this.deliveryTimer = null;
      this.deliver();
    }, SNAPSHOT_MAX_WAIT_MS);
  }

  private deliver(): void {
    this.cancelDelivery();
    const changed = this.blocksChanged;
    this.blocksChanged = false;
    if (changed && this.parser && !this.disposed) {
      // The snapshot is taken here, once per delivery, not once per output chunk.
      const { blocks } = this.parser.snapshot();
      (this.options.deliverBlocks ?? setPaneBlocks)(this.paneId, blocks);
    }
  }

  private cancelDelivery(): void {
    if (this.deliveryFrame !== null) this.cancelFrame(this.deliveryFrame);
    if (this.deliveryTimer !== null) clearTimeout(this.deliveryTimer);
    this.deliveryFrame = null;
    this.deliveryTimer = null;
  }

  // ---- exit and failures ----

  private readonly onExit = ({ exitCode }: PtyExit): void => {
    if (this.disposed || this.exited) return;
    this.exited = true;
    // The decoder gives up what it held; nothing is left over to pass on as bytes.
    const rest = this.decoder.decode();
    this.lastHiddenBytes = null;
    if (rest !== "") {
      if (this.hiding) this.hidden.push(rest);
      this.withParser((parser) => parser.push(rest));
    }
    this.release(false);
    this.print(`\r\n${DIM_GREY}[process exited with code ${exitCode ?? "unknown"}]${RESET}\r\n`);
    const cwd = this.pane.cwd;
    if (exitCode !== 0 && Date.now() - this.mountedAt <= QUICK_EXIT_MS && cwd) {
      const [first, second] = QUICK_EXIT_LINES;
      this.print(`${YELLOW}${first} ${printable(cwd)}\r\n${second}${RESET}\r\n`);
    }
    this.withParser((parser) => parser.processExited(exitCode));
    this.deliver();
  };

  private spawnFailed(err: unknown): void {
    const message = errorMessage(err);
    console.error(`[TERM] spawn FAILED pane ${this.paneId}: ${message}`);
    this.noSession = true;
    this.release(false);
    this.print(`${RED}Failed to start shell process: ${printable(message)}${RESET}\r\n`);
  }

  private startSilentWatchdog(): void {
    this.later(SILENT_WATCHDOG_MS, () => {
      if (this.exited || this.counters.bytesReceived > 0) return;
      const respawns = this.pane.respawns ?? 0;
      if (respawns >= MAX_RESPAWNS) {
        this.print(`\r\n${RED}${WEDGED_MESSAGE}${RESET}\r\n`);
        return;
      }
      console.warn(
        `[dead-pty] ${this.paneId}: zero bytes in ${SILENT_WATCHDOG_MS}ms - respawning ` +
          `(attempt ${respawns + 1})`,
      );
      this.options.respawnPane(this.paneId);
    });
  }

  private checkStream(): void {
    if (this.exited || !this.pty || this.pty.killed) return;
    this.print(`\r\n${RED}${STREAM_DIED_MESSAGE}${RESET}\r\n`);
  }

  // ---- shell integration ----

  private prepareInjection(launch: ShellLaunch): void {
    if (launch.integration !== "powershell") {
      this.injectText = launch.injectLine;
      return;
    }
    const shell = this.options.shell;
    const inline = (): void => {
      this.injectText = shellLaunch(shell).injectLine;
    };
    const getTemp = this.options.tempDir ?? tempDir;
    const write = this.options.writeScript ?? ((path, text) => writeTextFile(path, text));
    void (async () => {
      let path: string;
      try {
        path = powershellScriptPath(await getTemp(), this.paneId);
        await write(path, launch.script ?? "");
      } catch {
        // The folder is not writable here: the script is typed inline instead.
        inline();
        return;
      }
      this.scriptPath = path;
      if (this.disposed) this.removeScriptFile();
      else this.injectText = shellLaunch(shell, { powershellScriptPath: path }).injectLine;
    })();
  }

  private injectionTick(): void {
    this.injectionTicks += 1;
    if (INJECTION_TICKS.has(this.injectionTicks)) this.inject();
    const done =
      this.parser?.hasSeenMarkers() ||
      this.launcher?.armed ||
      this.injections >= MAX_INJECTIONS ||
      this.injectionTicks >= INJECTION_LAST_TICK;
    if (done && this.injectionInterval !== null) {
      clearInterval(this.injectionInterval);
      this.injectionInterval = null;
    }
  }

  private inject(): void {
    const text = this.injectText;
    if (
      this.disposed ||
      this.hasExited ||
      !this.pty ||
      text === null ||
      this.parser?.hasSeenMarkers() ||
      this.launcher?.armed ||
      this.injections >= MAX_INJECTIONS
    ) {
      return;
    }
    this.injections += 1;
    void this.pty.write(`${text}\r`);
  }

  private removeScriptFile(): void {
    const path = this.scriptPath;
    if (path === null) return;
    this.scriptPath = null;
    const removeFile = this.options.removeScript ?? ((p) => remove(p));
    removeFile(path).catch(() => {});
  }

  // ---- view ----

  /** Fits (and focuses an active pane) once the cell has settled into its size. */
  private settleView(): void {
    const settle = (): void => {
      if (this.disposed || !this.options.isVisible()) return;
      this.fitAndResize();
      if (this.options.isActive()) this.terminal.focus();
    };
    const frame = this.requestFrame(() => {
      this.frames.delete(frame);
      settle();
    });
    this.frames.add(frame);
    for (const ms of SETTLE_FITS_MS) this.later(ms, settle);
    this.later(SETTLE_FOCUS_MS, () => {
      if (this.options.isActive()) this.terminal.focus();
    });
  }

  private later(ms: number, run: () => void): void {
    if (this.disposed) return;
    const timer = setTimeout(() => {
      this.timers.delete(timer);
      if (!this.disposed) run();
    }, ms);
    this.timers.add(timer);
  }

  private handleBinary(data: string): void {
    // Mouse reports in the legacy encoding: one byte per character.
    if (this.disposed || this.hasExited || !this.pty) return;
    const bytes = new Uint8Array(data.length);
    for (let i = 0; i < data.length; i++) bytes[i] = data.charCodeAt(i) & 0xff;
    void this.pty.write(bytes);
  }

  private note(text: string): void {
    this.print(`\r\n${YELLOW}${printable(text)}${RESET}\r\n`);
  }

  private printExitedNotice(): void {
    this.print(`\r\n${GREY_244}${EXITED_NOTICE}${RESET}\r\n`);
  }

  private print(text: string): void {
    if (!this.disposed) this.safely(() => this.terminal.write(text));
  }

  private safely(run: () => void): void {
    try {
      run();
    } catch (err) {
      console.error(`[TERM] pane ${this.paneId}: ${errorMessage(err)}`);
    }
  }
}
