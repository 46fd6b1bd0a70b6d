// The per-pane block parser: cuts a terminal's decoded output into command blocks,
// at the semantic prompt marks of an integrated shell or, for a shell without a
// script, at prompt lines such as `C:\work>`.
import { splitIncompleteEscape, stripAnsi } from "./ansi";
import { isAwaitingInput } from "./attention";
import type { ScreenReading } from "./screenAttention";
import { cleanCommand, decodeCommandMark, isInjectionEcho } from "./command";
import { findLocalAddress } from "./preview";
import { findPrompt, promptStartAt } from "./prompts";
import { computeTelemetry } from "./telemetry";
import type { BlocksSnapshot, CommandBlock } from "./types";

export const MAX_BLOCKS = 500;
export const MAX_OUTPUT = 200_000;
/** Echo lines that may precede the echoed command line before the wait gives up. */
const MAX_ECHO_SKIPS = 3;
const MAX_PROMPTS_PER_FEED = 1000;
/** Output already held that is searched again, so an address split across chunks is found. */
const PREVIEW_OVERLAP = 512;

// OSC 133;A|B|C|D[;param] and OSC 633;E;commandline, each ended by BEL or ST.
const MARK = /\x1b\](?:133;([ABCD])(?:;([^\x07\x1b]*))?|633;E;([^\x07\x1b]*))(?:\x07|\x1b\\)/g;
const LINE_BREAK = /\r?\n/;

let blockCounter = 0;

export interface BlockParserOptions {
  /** The shell prints semantic prompt marks (it has an integration script). */
  integration: boolean;
  /** The shell echoes the typed command after the C mark (PowerShell). */
  echoAfterOutput?: boolean;
  /** High-resolution clock in milliseconds. */
  now?: () => number;
}

export type BlocksListener = (snapshot: BlocksSnapshot) => void;
export type DirtyListener = () => void;

function capTail(text: string): string {
  if (text.length <= MAX_OUTPUT) return text;
  const cut = text.slice(-MAX_OUTPUT);
  // Never start with the second half of a surrogate pair.
  const first = cut.charCodeAt(0);
  return first >= 0xdc00 && first <= 0xdfff ? cut.slice(1) : cut;
}

function parseExitCode(param: string | undefined): number | null {
  if (param === undefined || !/^\s*[+-]?\d+\s*$/.test(param)) return null;
  const code = Number(param);
  return Number.isSafeInteger(code) ? code : null;
}

const isBlank = (text: string): boolean => text.trim() === "";

/**
 * Output chunks held for the open block. Chunks are kept as they came and joined once
 * when the block is brought up to date; whole chunks that the cap would cut anyway are
 * dropped as new ones arrive, so a flood holds a bounded amount of text.
 */
class HeldText {
  private parts: string[] = [];
  private length = 0;

  add(text: string): void {
    this.parts.push(text);
    this.length += text.length;
    let first = this.parts[0];
    while (first !== undefined && this.length - first.length >= MAX_OUTPUT) {
      this.parts.shift();
      this.length -= first.length;
      first = this.parts[0];
    }
  }

  /** `before` followed by the held text, capped; empties the holder. */
  takeAfter(before: string): string {
    const held = this.parts.join("");
    const dropped = this.parts.length > 0 && this.length >= MAX_OUTPUT;
    this.parts = [];
    this.length = 0;
    return capTail(dropped ? held : before + held);
  }
}

export class BlockParser {
  private readonly integration: boolean;
  private readonly echoAfterOutput: boolean;
  private readonly now: () => number;
  private readonly listeners = new Set<BlocksListener>();
  private readonly dirtyListeners = new Set<DirtyListener>();

  private blocks: CommandBlock[] = [];
  /** The open block; always the last of `blocks`. */
  private open: CommandBlock | null = null;
  private pending = "";
  private pendingInjection = false;
  /** The next block opened runs the pane's agent. */
  private pendingAgent = false;
  /** What the terminal showed at its last reading, and the questions it showed as the
   *  open block started: those were asked before it and do not count for it. */
  private screen: ScreenReading = { questions: [], agentIdle: false };
  private screenBaseline: ReadonlySet<string> = new Set();
  /** Blocks whose command was an injected integration line before cleaning. */
  private readonly injectionIds = new Set<string>();
  private awaitingCommandLine = false;
  private awaitingEcho = false;
  private closingCommand: string | null = null;
  private markSeen = false;
  private echoText = "";
  /** How far `echoText` has been read line by line. */
  private echoScan = 0;
  private echoSkipped = 0;
  private carry = "";
  // Output of the open block not yet folded into it. Streaming output arrives in many
  // small chunks; the block record (capped text, telemetry, the needs-you test) is
  // brought up to date only when someone looks, not once per chunk.
  private readonly pendingPlain = new HeldText();
  private readonly pendingRaw = new HeldText();
  private openDirty = false;
  private previewTail = "";
  private openPreview: string | null = null;

  constructor(options: BlockParserOptions) {
    this.integration = options.integration;
    this.echoAfterOutput = options.echoAfterOutput ?? false;
    this.now = options.now ?? (() => performance.now());
  }

  /** Called with a snapshot after every change; returns the unsubscribe function. */
  onChange(listener: BlocksListener): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  /**
   * Called after every change without a snapshot, for consumers that take one
   * themselves at their own pace (a pane delivers at most once per frame).
   */
  onDirty(listener: DirtyListener): () => void {
    this.dirtyListeners.add(listener);
    return () => this.dirtyListeners.delete(listener);
  }

  hasSeenMarkers(): boolean {
    return this.markSeen;
  }

  /** The shell marks its prompts and no command runs: it sits at its prompt. */
  isAtPrompt(): boolean {
    return this.integration && this.markSeen && this.open === null;
  }

  snapshot(): BlocksSnapshot {
    this.flushOpen();
    return { blocks: this.blocks.slice() };
  }

  /** Feeds decoded output. */
  push(text: string): void {
    if (typeof text !== "string") return;
    const [ready, tail] = splitIncompleteEscape(this.carry + text);
    this.carry = tail;
    if (this.integration) this.feedMarked(ready);
    else this.feedHeuristic(ready);
    this.emit();
  }

  /** The command line the user typed, handed over when Enter is pressed. */
  setTypedCommand(line: string): void {
    if (typeof line !== "string") return;
    const command = cleanCommand(line).trim();
    if (command === "") return;
    const injection = isInjectionEcho(line);
    const open = this.open;
    if (open) {
      if (open.command !== "") return;
      if (injection) this.injectionIds.add(open.id);
      this.updateOpen({ command });
      // Echo gathered before the line was known is read now rather than thrown away:
      // a shell that echoes as the user types has already sent the command line.
      if (this.awaitingEcho) this.scanEcho();
      else this.resetEcho();
      this.emit();
      return;
    }
    // Without marks the shell's echo of the line is what names the command.
    if (!this.integration && this.awaitingCommandLine) return;
    // A command typed over several lines (a loop, a here-document) reaches the shell
    // as one command: its lines gather until the shell starts it or prompts again.
    if (this.integration && !this.echoAfterOutput && this.markSeen && this.pending !== "") {
      this.pending += `\n${command}`;
      this.pendingInjection ||= injection;
    } else {
      this.pending = command;
      this.pendingInjection = injection;
    }
  }

  /** Opens a block for an agent launched in the pane; it collects the agent's output. */
  beginSessionBlock(command: string): void {
    this.pending = typeof command === "string" ? command : "";
    this.pendingInjection = false;
    this.pendingAgent = true;
    this.openBlock();
    this.emit();
  }

  /**
   * The pane typed its agent's command. A shell that marks its prompts runs it as any other
   * command: the block opens at its C mark and ends, with the agent's exit status, at D.
   * Without marks the block opens now and lasts until the process ends.
   */
  launchAgent(command: string): void {
    if (!this.integration || !this.markSeen) {
      this.beginSessionBlock(command);
      return;
    }
    const open = this.open;
    if (open && open.command === "" && this.awaitingEcho) {
      // PowerShell opened the block at its prompt, before anything was typed.
      this.updateOpen({ agent: true });
      this.setTypedCommand(command);
      return;
    }
    this.pending = cleanCommand(command).trim();
    this.pendingInjection = false;
    this.pendingAgent = true;
  }

  /** What the terminal shows now: questions on screen, an agent idle at its prompt. */
  setScreen(reading: ScreenReading): void {
    this.screen = reading;
    if (!this.open) return;
    this.flushOpen();
    const open = this.open;
    const awaitingInput = isAwaitingInput(open.output) || this.screenAsks();
    const agentIdle = open.agent === true && reading.agentIdle;
    if (awaitingInput === open.awaitingInput && agentIdle === (open.agentIdle ?? false)) return;
    this.updateOpen(open.agent ? { awaitingInput, agentIdle } : { awaitingInput });
    this.emit();
  }

  private screenAsks(): boolean {
    return this.screen.questions.some((question) => !this.screenBaseline.has(question));
  }

  /** The shell's process ended: every running block is finished. */
  processExited(exitCode: number | null): void {
    const code = Number.isSafeInteger(exitCode) ? exitCode : null;
    const before = this.blocks.length;
    const openBefore = this.open;
    if (this.carry !== "") this.appendOutput(this.carry);
    this.carry = "";
    this.closeBlock(code);
    this.awaitingCommandLine = false;
    let changed = openBefore !== null || this.blocks.length !== before;
    const now = this.now();
    this.blocks = this.blocks.map((block) => {
      if (block.state !== "running") return block;
      changed = true;
      return {
        ...block,
        state: "done",
        exitCode: block.exitCode ?? code,
        endedAt: block.endedAt ?? now,
        telemetry: computeTelemetry(block.output),
        awaitingInput: false,
        ...(block.agent ? { agentIdle: false } : {}),
      };
    });
    if (changed) this.emit();
  }

  // ---- marked path ----

  private feedMarked(text: string): void {
    if (!text.includes("\x1b")) {
      if (text !== "") this.span(text);
      return;
    }
    let from = 0;
    for (const mark of text.matchAll(MARK)) {
      if (mark.index > from) this.span(text.slice(from, mark.index));
      from = mark.index + mark[0].length;
      const [, kind, param, commandLine] = mark;
      if (commandLine !== undefined) {
        this.closingCommand = decodeCommandMark(commandLine);
        continue;
      }
      this.markSeen = true;
      if (kind === "C") this.outputStarts();
      else if (kind === "D") this.commandFinished(param);
    }
    if (from < text.length) this.span(text.slice(from));
  }

  private outputStarts(): void {
    this.openBlock();
    this.resetEcho();
    this.awaitingEcho = this.echoAfterOutput;
  }

  private commandFinished(param: string | undefined): void {
    this.awaitingEcho = false;
    if (!this.echoAfterOutput) {
      this.pending = "";
      this.pendingInjection = false;
      this.pendingAgent = false;
    }
    const open = this.open;
    if (open && this.closingCommand !== null) {
      if (isInjectionEcho(this.closingCommand)) this.injectionIds.add(open.id);
      this.updateOpen({ command: cleanCommand(this.closingCommand).trim() });
    }
    this.closingCommand = null;
    this.closeBlock(parseExitCode(param));
  }

  private span(text: string): void {
    if (!this.awaitingEcho || !this.open) {
      this.appendOutput(text);
      return;
    }
    this.echoText += text;
    if (this.echoText.length > MAX_OUTPUT) {
      const cut = this.echoText.length - MAX_OUTPUT;
      this.echoText = this.echoText.slice(cut);
      this.echoScan = Math.max(0, this.echoScan - cut);
    }
    if (this.open.command !== "") this.scanEcho();
  }

  /** Drops echoed lines up to the one that holds the command; what follows is output. */
  private scanEcho(): void {
    const command = this.open?.command ?? "";
    while (this.awaitingEcho) {
      const end = this.echoText.indexOf("\n", this.echoScan);
      if (end < 0) return;
      const line = stripAnsi(this.echoText.slice(this.echoScan, end));
      this.echoScan = end + 1;
      if (line.includes(command) || this.echoSkipped >= MAX_ECHO_SKIPS) {
        this.awaitingEcho = false;
        this.appendOutput(this.echoText.slice(this.echoScan));
        return;
      }
      this.echoSkipped += 1;
    }
  }

  private resetEcho(): void {
    this.echoText = "";
    this.echoScan = 0;
    this.echoSkipped = 0;
  }

  // ---- heuristic path ----

  private feedHeuristic(input: string): void {
    let text = input;
    if (this.awaitingCommandLine) {
      const brk = LINE_BREAK.exec(text);
      if (!brk) {
        this.pending += stripAnsi(text);
        return;
      }
      this.takeCommandLine(this.pending + stripAnsi(text.slice(0, brk.index)));
      text = text.slice(brk.index + brk[0].length);
    }
    const promptStart = promptStartAt(text);
    if (promptStart >= 0) {
      this.carry = text.slice(promptStart) + this.carry;
      text = text.slice(0, promptStart);
    }
    for (let prompts = 0; text !== ""; prompts += 1) {
      const prompt = prompts < MAX_PROMPTS_PER_FEED ? findPrompt(text) : null;
      if (!prompt) {
        this.appendOutput(text);
        return;
      }
      this.appendOutput(text.slice(0, prompt.start));
      this.closeBlock(null);
      const rest = text.slice(prompt.end);
      const brk = LINE_BREAK.exec(rest);
      if (!brk) {
        this.pending = stripAnsi(rest);
        this.awaitingCommandLine = true;
        return;
      }
      this.takeCommandLine(stripAnsi(rest.slice(0, brk.index)));
      text = rest.slice(brk.index + brk[0].length);
    }
  }

  private takeCommandLine(line: string): void {
    this.pending = cleanCommand(line).trim();
    this.pendingInjection = isInjectionEcho(line);
    this.awaitingCommandLine = false;
    this.openBlock();
  }

  // ---- blocks ----

  private openBlock(): void {
    this.closeBlock(null);
    this.awaitingEcho = false;
    const now = this.now();
    blockCounter += 1;
    const block: CommandBlock = {
      id: `blk-${now.toString(36)}-${blockCounter.toString(36)}`,
      command: this.pending.trim(),
      output: "",
      rawOutput: "",
      state: "running",
      exitCode: null,
      startedAt: now,
      endedAt: null,
      telemetry: null,
      awaitingInput: false,
      ...(this.pendingAgent ? { agent: true as const, agentIdle: false } : {}),
    };
    if (this.pendingInjection) this.injectionIds.add(block.id);
    this.pending = "";
    this.pendingInjection = false;
    this.pendingAgent = false;
    this.screenBaseline = new Set(this.screen.questions);
    this.blocks.push(block);
    this.open = block;
    this.previewTail = "";
    this.openPreview = null;
    if (this.blocks.length > MAX_BLOCKS) {
      for (const dropped of this.blocks.splice(0, this.blocks.length - MAX_BLOCKS)) {
        this.injectionIds.delete(dropped.id);
      }
    }
  }

  private closeBlock(exitCode: number | null): void {
    if (!this.open) return;
    this.flushOpen();
    this.awaitingEcho = false;
    if (this.echoText !== "" && this.open.output === "") this.recoverEcho();
    this.resetEcho();
    this.flushOpen();
    const block = this.open;
    this.open = null;
    const injection = this.injectionIds.delete(block.id) || isInjectionEcho(block.command);
    if (injection || (isBlank(block.command) && isBlank(block.output))) {
      this.blocks.pop();
      return;
    }
    this.blocks[this.blocks.length - 1] = {
      ...block,
      state: "done",
      exitCode,
      endedAt: this.now(),
      telemetry: computeTelemetry(block.output),
      awaitingInput: false,
      ...(block.agent ? { agentIdle: false } : {}),
    };
  }

  /** Output of a block that closed while its echo was awaited: what follows the echo. */
  private recoverEcho(): void {
    const text = this.echoText;
    const command = this.open?.command ?? "";
    let from = -1;
    for (let start = 0, end = 0; command !== "" && from < 0; start = end + 1) {
      end = text.indexOf("\n", start);
      if (end < 0) break;
      if (stripAnsi(text.slice(start, end)).includes(command)) from = end + 1;
    }
    if (from < 0) {
      const end = text.indexOf("\n");
      from = end < 0 ? text.length : end + 1;
      // With no command known, the echo starts with whatever was typed; an injected
      // line may have been wrapped over several lines.
      if (command === "" && this.open && isInjectionEcho(stripAnsi(text))) {
        this.injectionIds.add(this.open.id);
      }
    }
    this.appendOutput(text.slice(from));
  }

  private appendOutput(text: string): void {
    if (!this.open || text === "") return;
    const plain = stripAnsi(text);
    // Only the new text and a short overlap are searched, so an address split across
    // chunks is still found.
    const address = findLocalAddress(this.previewTail + plain);
    if (address !== null) this.openPreview = address;
    this.previewTail =
      plain.length >= PREVIEW_OVERLAP
        ? plain.slice(-PREVIEW_OVERLAP)
        : (this.previewTail + plain).slice(-PREVIEW_OVERLAP);
    this.pendingPlain.add(plain);
    this.pendingRaw.add(text);
    this.openDirty = true;
  }

  /** Folds held output into the open block and recomputes what derives from it. */
  private flushOpen(): void {
    const block = this.open;
    if (!this.openDirty || !block) return;
    this.openDirty = false;
    const output = this.pendingPlain.takeAfter(block.output);
    const rawOutput = this.pendingRaw.takeAfter(block.rawOutput);
    this.updateOpen({
      rawOutput,
      output,
      telemetry: computeTelemetry(output),
      ...(this.openPreview === null ? {} : { previewUrl: this.openPreview }),
      awaitingInput: isAwaitingInput(output) || this.screenAsks(),
    });
  }

  private updateOpen(change: Partial<CommandBlock>): void {
    if (!this.open) return;
    this.open = { ...this.open, ...change };
    this.blocks[this.blocks.length - 1] = this.open;
  }

  private emit(): void {
    for (const listener of this.dirtyListeners) listener();
    if (this.listeners.size === 0) return;
    const snapshot = this.snapshot();
    for (const listener of this.listeners) listener(snapshot);
  }
}
