// One mount of a terminal pane, without React or the DOM: the PTY session behind a terminal
// surface, with the parts that each own one concern (output pacing, integration hiding and
// injection, block delivery, watchdogs), agent launch and the pane's channels. The view
// creates one per pane id and disposes of it on unmount.
import { createAgentLauncher, type AgentLauncher } from "../../agents/launchSequence";
import { hasAgentCommand, knownAgentCli } from "../../agents/agentConfig";
import { shellKindOf } from "../../agents/agentLaunch";
import { errorMessage } from "../../foundation/ipc";
import type { ScreenSource } from "../blocks/screenText";
import type { CommandBlock } from "../blocks/types";
import { clearPaneBlocks, setPaneBlocks } from "../paneBlocks";
import type { Pane } from "../records";
import { BlockDelivery } from "./blockDelivery";
import { droppedText, type DroppedData, typedDrop } from "./fileDrop";
import type { PaneCounters } from "./forensics";
import { pasteImage, type PastedImage } from "./imagePaste";
import { InputLine } from "./inputLine";
import { IntegrationHiding } from "./integrationHiding";
import { IntegrationInjection } from "./integrationInjection";
import { type OutputPriority, OutputPacer } from "./outputPacing";
import type { PaneHub } from "./paneHub";
import { type PtyChunk, PtyClient, type PtyExit, type PtySpawnOptions } from "./ptyClient";
import { ScreenWatch } from "./screenWatch";
import { SessionTimers, type CancelFrame, type RequestFrame } from "./sessionTimers";
import { type ShellLaunch, shellLaunch } from "./shells";
import {
  exitedNoticeLine,
  exitLine,
  noteLine,
  quickExitLines,
  spawnFailedLine,
} from "./terminalNotices";
import { isTerminalAnswer, withoutQueries } from "./terminalQueries";
import { readLoopEnded, watchSilence, type WatchedSession } from "./watchdogs";
import { saveIntoWorkFolder } from "./workFolder";

/** The part of the terminal component a session uses (xterm's `Terminal` fits it). */
export interface TerminalSurface {
  readonly cols: number;
  readonly rows: number;
  write(data: string | Uint8Array, callback?: () => void): void;
  onData(listener: (data: string) => void): { dispose(): void };
  onBinary(listener: (data: string) => void): { dispose(): void };
  focus(): void;
  /** What it shows; without it the pane reads attention from the output stream alone. */
  readonly buffer?: ScreenSource["buffer"];
  onTitleChange?(listener: (title: string) => void): { dispose(): void };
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
> &
  Partial<Pick<PtyClient, "setReadCap">>;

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
  /** What the page's panes share: sessions, channels, forensics. */
  hub: PaneHub;
  /** Whether the pane is the focused one, another on screen, or hidden; read per chunk. */
  outputPriority?: () => OutputPriority;

  // Seams for tests; the defaults are the real services.
  createPty?: (file: string, args: string[], options: PtySpawnOptions) => PtySession;
  tempDir?: () => Promise<string>;
  writeScript?: (path: string, text: string) => Promise<void>;
  removeScript?: (path: string) => Promise<void>;
  deliverBlocks?: (paneId: string, blocks: readonly CommandBlock[]) => void;
  clearBlocks?: (paneId: string) => void;
  requestFrame?: RequestFrame;
  cancelFrame?: CancelFrame;
}

const HIDE_LIMIT_MS = 15 * 300 + 700;
const QUICK_EXIT_MS = 2000;
const SETTLE_FITS_MS = [120, 400];
const SETTLE_FOCUS_MS = 50;

/** The size a session starts at: a cell that is not laid out yet gets a usable size. */
export function initialSize(cols: number, rows: number): { cols: number; rows: number } {
  const c = Math.max(2, Number.isFinite(cols) ? cols : 0);
  const r = Math.max(1, Number.isFinite(rows) ? rows : 0);
  return { cols: c < 60 ? 100 : c, rows: r < 8 ? 26 : r };
}

export class TerminalSession {
  readonly paneId: string;
  readonly counters: PaneCounters = { keysSent: 0, bytesReceived: 0, parseMs: 0 };

  private readonly options: TerminalSessionOptions;
  private readonly terminal: TerminalSurface;
  private readonly pane: Pane;
  private readonly mountedAt = Date.now();
  private readonly timers: SessionTimers;
  private readonly inputLine = new InputLine();
  private readonly hiding: IntegrationHiding;
  private readonly pty: PtySession | null = null;
  private readonly pacer: OutputPacer | null = null;
  private readonly blocks: BlockDelivery | null = null;
  private readonly injection: IntegrationInjection | null = null;
  private readonly launcher: AgentLauncher | null = null;
  private readonly screenWatch: ScreenWatch | null = null;
  private readonly cleanups: (() => void)[] = [];

  private disposed = false;
  private exited = false;
  private noSession = false;
  private exitNoticeShown = false;
  private ptySize = { cols: 0, rows: 0 };

  constructor(options: TerminalSessionOptions) {
    this.options = options;
    this.terminal = options.terminal;
    this.pane = options.pane;
    this.paneId = options.pane.id;
    this.timers = new SessionTimers(options.requestFrame, options.cancelFrame);
    // Questions in held-back output would be answered too late, onto the prompt.
    this.hiding = new IntegrationHiding((data) =>
      this.terminal.write(typeof data === "string" ? withoutQueries(data) : data),
    );

    this.safely(() => options.fit());
    const size = initialSize(this.terminal.cols, this.terminal.rows);

    let launch: ShellLaunch;
    let pty: PtySession;
    try {
      launch = shellLaunch(options.shell);
      const create = options.createPty ?? ((f, a, o) => new PtyClient(f, a, o, this.log));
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
    this.pacer = new OutputPacer(this.terminal, pty, options.outputPriority, options.hub.input);
    const watched = this.watched(pty);
    watchSilence(watched);
    pty.spawned.catch((err: unknown) => {
      if (!this.disposed) this.spawnFailed(err);
    });

    const { hub } = options;
    this.cleanups.push(
      hub.sessions.add(pty),
      hub.forensics.registerPaneCounters(this.paneId, this.counters),
    );
    const timers = this.timers;
    this.blocks = new BlockDelivery({
      paneId: this.paneId,
      integration: launch.integration !== null,
      echoAfterOutput: launch.echoAfterOutput,
      deliver: options.deliverBlocks ?? setPaneBlocks,
      requestFrame: timers.requestFrame,
      cancelFrame: timers.cancelFrame,
      onParserError: () => this.hiding.release(false),
    });
    this.cleanups.push(
      pty.onData(this.onChunk),
      pty.onExit(this.onExit),
      pty.onReadLoopEnd(() => readLoopEnded(watched)),
      hub.channels.registerInput(this.paneId, (text) => {
        if (!this.hasExited) void pty.write(text);
      }),
      hub.channels.registerFocus(this.paneId, () => this.terminal.focus()),
    );
    const input = this.terminal.onData((data) => this.handleInput(data));
    const binary = this.terminal.onBinary((data) => this.handleBinary(data));
    this.cleanups.push(
      () => input.dispose(),
      () => binary.dispose(),
    );

    const agentConfig = this.pane.agentConfig;
    if (hasAgentCommand(agentConfig)) {
      // With integration the agent's command is typed once the shell marks its prompts, so
      // it runs as a command of its own: its block ends with its exit status.
      this.launcher = createAgentLauncher({
        paneId: this.paneId,
        config: agentConfig,
        shell: options.shell,
        write: (data) => pty.write(data),
        beginSessionBlock: (command) => this.blocks?.feed((parser) => parser.launchAgent(command)),
        ready: () => !this.hiding.active,
      });
    }
    if (this.terminal.buffer) {
      const terminal = this.terminal;
      this.screenWatch = new ScreenWatch({
        screen: {
          get rows() {
            return terminal.rows;
          },
          get buffer() {
            return terminal.buffer!;
          },
        },
        agent: knownAgentCli(agentConfig?.cliCommand ?? "") !== null,
        report: (reading) => this.blocks?.feed((parser) => parser.setScreen(reading)),
        later: (ms, run) => timers.later(ms, run),
        afterDrawn: (run) => this.print("", run),
      });
      const title = this.terminal.onTitleChange?.((text) => this.screenWatch?.titleChanged(text));
      if (title) this.cleanups.push(() => title.dispose());
    }
    if (launch.integration !== null) {
      this.hiding.begin();
      timers.later(HIDE_LIMIT_MS, () => this.hiding.release(false));
      this.injection = new IntegrationInjection({
        paneId: this.paneId,
        shell: options.shell,
        launch,
        type: (line) => void pty.write(line),
        closed: () => this.disposed || this.hasExited,
        superseded: () => this.marksSeen(),
        later: (ms, run) => timers.later(ms, run),
        tempDir: options.tempDir,
        writeScript: options.writeScript,
        removeScript: options.removeScript,
      });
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
    this.options.hub.input.noteInput();
    if (this.hasExited || !this.pty) {
      if (!this.exitNoticeShown) {
        this.exitNoticeShown = true;
        this.print(exitedNoticeLine());
      }
      return;
    }
    // The asker has gone when the shell is back at its prompt: its answer would be typed there.
    if (isTerminalAnswer(data) && this.blocks?.parser.isAtPrompt()) return;
    this.counters.keysSent += 1;
    void this.pty.write(data);
    for (const line of this.inputLine.feed(data)) {
      this.blocks?.feed((parser) => parser.setTypedCommand(line));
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

  /** The pane came into focus or into view: what it held back is shown now. */
  showHeldOutput(): void {
    if (!this.disposed) this.pacer?.flush();
  }

  /** Saves a pasted image into the working folder and types its path. */
  pasteImage(image: PastedImage): Promise<void> {
    return pasteImage(image, {
      note: (text) => this.print(noteLine(text)),
      save: (name, data) => saveIntoWorkFolder(name, data, this.pane.cwd),
      inject: (text) => this.options.hub.channels.inject(this.paneId, text),
    });
  }

  /** Types what was dropped on the pane (quoted, without Enter). */
  drop(data: DroppedData): void {
    if (this.disposed) return;
    const text = droppedText(data);
    if (text === null) return;
    if (this.hasExited || !this.pty) {
      this.print(exitedNoticeLine());
      return;
    }
    void this.pty.write(typedDrop(text, shellKindOf(this.options.shell)));
  }

  /** Ends the session and releases everything the mount holds; safe to call twice. */
  dispose(): void {
    if (this.disposed) return;
    this.disposed = true;
    this.timers.dispose();
    this.pacer?.dispose();
    this.injection?.dispose();
    this.launcher?.dispose();
    this.blocks?.dispose();
    for (const cleanup of this.cleanups.splice(0)) this.safely(cleanup);
    (this.options.clearBlocks ?? clearPaneBlocks)(this.paneId);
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
    const hiding = this.hiding.active;
    if (!hiding) {
      this.options.hub.streaming.output(length);
      this.pacer?.show(chunk);
      this.screenWatch?.changed();
    }
    const blocks = this.blocks;
    if (!blocks) return;
    const started = performance.now();
    const text = blocks.textOf(chunk, hiding);
    if (hiding) this.hiding.hold(chunk, text);
    if (text !== "") blocks.feed((parser) => parser.push(text));
    if (this.hiding.active && this.marksSeen()) this.hiding.release(true);
    this.counters.parseMs = (this.counters.parseMs ?? 0) + (performance.now() - started);
  };

  private marksSeen(): boolean {
    return this.blocks?.parser.hasSeenMarkers() === true;
  }

  // ---- exit and failures ----

  private readonly onExit = ({ exitCode }: PtyExit): void => {
    if (this.disposed || this.exited) return;
    this.exited = true;
    // The decoder gives up what it held; nothing is left over to pass on as bytes.
    const rest = this.blocks?.flushDecoder() ?? "";
    this.hiding.holdRest(rest);
    if (rest !== "") this.blocks?.feed((parser) => parser.push(rest));
    this.hiding.release(false);
    this.print(exitLine(exitCode));
    const cwd = this.pane.cwd;
    if (exitCode !== 0 && Date.now() - this.mountedAt <= QUICK_EXIT_MS && cwd) {
      this.print(quickExitLines(cwd));
    }
    this.blocks?.feed((parser) => parser.processExited(exitCode));
    this.blocks?.deliver();
  };

  private spawnFailed(err: unknown): void {
    const message = errorMessage(err);
    console.error(`[TERM] spawn FAILED pane ${this.paneId}: ${message}`);
    this.noSession = true;
    this.hiding.release(false);
    this.print(spawnFailedLine(message));
  }

  private watched(pty: PtySession): WatchedSession {
    return {
      paneId: this.paneId,
      respawns: this.pane.respawns ?? 0,
      exited: () => this.exited,
      hasOutput: () => this.counters.bytesReceived > 0,
      killed: () => pty.killed,
      print: (text) => this.print(text),
      respawnPane: (paneId) => this.options.respawnPane(paneId),
      later: (ms, run) => this.timers.later(ms, run),
    };
  }

  // ---- view ----

  /** Fits (and focuses an active pane) once the cell has settled into its size. */
  private settleView(): void {
    const settle = (): void => {
      if (this.disposed || !this.options.isVisible()) return;
      this.fitAndResize();
      if (this.options.isActive()) this.terminal.focus();
    };
    this.timers.nextFrame(settle);
    for (const ms of SETTLE_FITS_MS) this.timers.later(ms, settle);
    this.timers.later(SETTLE_FOCUS_MS, () => {
      if (this.options.isActive()) this.terminal.focus();
    });
  }

  private handleBinary(data: string): void {
    // Mouse reports in the legacy encoding: one byte per character.
    if (this.disposed || this.hasExited || !this.pty) return;
    const bytes = new Uint8Array(data.length);
    for (let i = 0; i < data.length; i++) bytes[i] = data.charCodeAt(i) & 0xff;
    void this.pty.write(bytes);
  }

  /** The PTY client's failures go to the console and, for reads and writes, the forensics. */
  private readonly log = (message: string): void => {
    console.error(message);
    this.options.hub.forensics.noteLoggedMessage(message);
  };

  /** Writes the session's own lines, after any output still held back. */
  private print(text: string, written?: () => void): void {
    if (this.disposed) return;
    this.pacer?.flush();
    this.safely(() => this.terminal.write(text, written));
  }

  private safely(run: () => void): void {
    try {
      run();
    } catch (err) {
      console.error(`[TERM] pane ${this.paneId}: ${errorMessage(err)}`);
    }
  }
}
