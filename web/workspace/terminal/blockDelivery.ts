// A pane's output read into command blocks: the block parser fed with the decoded output,
// and its snapshots handed to the pane's block list at most once per frame (or 250 ms when
// frames stall), not once per output chunk.
import { errorMessage } from "../../foundation/ipc";
import { BlockParser } from "../blocks/parser";
import type { CommandBlock } from "../blocks/types";
import { decodeForParser } from "./floodTail";
import type { RequestFrame, CancelFrame } from "./sessionTimers";

const SNAPSHOT_MAX_WAIT_MS = 250;

export interface BlockDeliveryOptions {
  paneId: string;
  /** The shell reports its prompts and commands with marks. */
  integration: boolean;
  echoAfterOutput: boolean;
  deliver(paneId: string, blocks: readonly CommandBlock[]): void;
  requestFrame: RequestFrame;
  cancelFrame: CancelFrame;
  /** The parser failed: it is logged once, and the caller stops relying on it. */
  onParserError(): void;
}

export class BlockDelivery {
  readonly parser: BlockParser;
  private decoder = new TextDecoder("utf-8");
  /** Marks only come as escape sequences: plain floods may be parsed by their end alone. */
  private readonly parseTails: boolean;
  private parserErrorLogged = false;
  private changed = false;
  private frame: unknown = null;
  private timer: ReturnType<typeof setTimeout> | null = null;
  private disposed = false;
  private readonly stopListening: () => void;

  constructor(private readonly options: BlockDeliveryOptions) {
    this.parser = new BlockParser({
      integration: options.integration,
      echoAfterOutput: options.echoAfterOutput,
      now: () => performance.now(),
    });
    this.parseTails = options.integration && !options.echoAfterOutput;
    this.stopListening = this.parser.onDirty(() => this.schedule());
  }

  /** Text of a chunk for the parser: of a large plain byte chunk, only its end unless `whole`. */
  textOf(chunk: string | Uint8Array, whole: boolean): string {
    if (typeof chunk === "string") return chunk;
    const { text, decoder } = decodeForParser(chunk, this.decoder, this.parseTails && !whole);
    this.decoder = decoder;
    return text;
  }

  /** What the decoder still holds once the output has ended. */
  flushDecoder(): string {
    return this.decoder.decode();
  }

  /** Runs `feed` on the parser; a failure is logged once and reported. */
  feed(feed: (parser: BlockParser) => void): void {
    try {
      feed(this.parser);
    } catch (err) {
      if (!this.parserErrorLogged) {
        this.parserErrorLogged = true;
        const message = errorMessage(err);
        console.error(`[TERM] block parser error pane ${this.options.paneId}: ${message}`);
      }
      this.options.onParserError();
    }
  }

  /** Hands the blocks over now if they changed. */
  deliver(): void {
    this.cancel();
    const changed = this.changed;
    this.changed = false;
    if (changed && !this.disposed) {
      // The snapshot is taken here, once per delivery, not once per output chunk.
      const { blocks } = this.parser.snapshot();
      this.options.deliver(this.options.paneId, blocks);
    }
  }

  dispose(): void {
    this.disposed = true;
    this.cancel();
    this.stopListening();
  }

  private schedule(): void {
    this.changed = true;
    if (this.disposed || this.timer !== null) return;
    this.frame = this.options.requestFrame(() => {
      this.frame = null;
      this.deliver();
    });
    this.timer = setTimeout(() => {
      this.timer = null;
      this.deliver();
    }, SNAPSHOT_MAX_WAIT_MS);
  }

  private cancel(): void {
    if (this.frame !== null) this.options.cancelFrame(this.frame);
    if (this.timer !== null) clearTimeout(this.timer);
    this.frame = null;
    this.timer = null;
  }
}
