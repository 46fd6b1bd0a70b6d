// Reads a server-sent event stream of model events: text pieces, thinking progress and
// errors. Bytes may arrive split anywhere (inside a line, inside a UTF-8 character), so
// the parser keeps the unfinished line until the next chunk completes it.
import { GENERIC_FAILURE_MESSAGE } from "./messages";

export interface StreamHandlers {
  onToken(piece: string): void;
  onThinking(chars: number): void;
  onError(message: string): void;
  /** The service gave back what the reply was charged. */
  onRefund?(): void;
}

export type StreamOutcome = "open" | "done" | "error";

type Json = Record<string, unknown>;

const isObject = (value: unknown): value is Json => typeof value === "object" && value !== null;

function errorText(error: unknown): string {
  if (typeof error === "string" && error.trim() !== "") return error.trim();
  if (isObject(error) && typeof error.message === "string" && error.message !== "") return error.message;
  return GENERIC_FAILURE_MESSAGE;
}

export class EventStreamParser {
  private readonly decoder = new TextDecoder("utf-8");
  /** The line begun but not finished, in pieces so a huge event is joined only once. */
  private partial: string[] = [];
  private outcome: StreamOutcome = "open";
  /** Characters of thinking seen in thinking deltas (for streams that send the text itself). */
  private thought = 0;

  constructor(private readonly handlers: StreamHandlers) {}

  get state(): StreamOutcome {
    return this.outcome;
  }

  /** Feeds one chunk; returns false once the stream has ended ("[DONE]" or an error event). */
  push(bytes: Uint8Array): boolean {
    if (this.outcome !== "open") return false;
    this.feed(this.decoder.decode(bytes, { stream: true }));
    return this.outcome === "open";
  }

  /** The body ended: what is left over counts as a last line. */
  end(): StreamOutcome {
    if (this.outcome !== "open") return this.outcome;
    this.feed(this.decoder.decode());
    const rest = this.partial.join("");
    this.partial = [];
    // A last event that is not whole means the reply was cut off, not that it ended.
    if (rest.trim() !== "") this.line(rest, true);
    if (this.outcome === "open") this.outcome = "done";
    return this.outcome;
  }

  private feed(text: string): void {
    let start = 0;
    let newline = text.indexOf("\n");
    if (newline < 0) {
      if (text !== "") this.partial.push(text);
      return;
    }
    let head = this.partial.length > 0 ? this.partial.join("") : "";
    this.partial = [];
    while (newline >= 0 && this.outcome === "open") {
      this.line(head + text.slice(start, newline));
      head = "";
      start = newline + 1;
      newline = text.indexOf("\n", start);
    }
    if (this.outcome === "open" && start < text.length) this.partial.push(text.slice(start));
  }

  private line(raw: string, last = false): void {
    const line = raw.trim();
    if (!line.startsWith("data:")) return;
    const data = line.slice(5).trim();
    if (data === "") return;
    if (data === "[DONE]") {
      this.outcome = "done";
      return;
    }
    let event: unknown;
    try {
      event = JSON.parse(data);
    } catch {
      if (last) {
        this.outcome = "error";
        this.handlers.onError(GENERIC_FAILURE_MESSAGE);
      }
      return;
    }
    if (isObject(event)) this.event(event);
  }

  private event(event: Json): void {
    const tarsel = event.tarsel;
    if (isObject(tarsel) && tarsel.refunded === true) this.handlers.onRefund?.();
    if (event.error !== undefined && event.error !== null) {
      this.outcome = "error";
      this.handlers.onError(errorText(event.error));
      return;
    }
    if (isObject(tarsel) && typeof tarsel.thinking_chars === "number") {
      this.handlers.onThinking(tarsel.thinking_chars);
    }
    if (Array.isArray(event.choices)) {
      for (const choice of event.choices) {
        const content = isObject(choice) && isObject(choice.delta) ? choice.delta.content : undefined;
        if (typeof content === "string" && content !== "") this.handlers.onToken(content);
      }
    }
    // Messages-style streams: text and thinking arrive as content block deltas.
    if (event.type === "content_block_delta" && isObject(event.delta)) {
      const delta = event.delta;
      if (delta.type === "text_delta" && typeof delta.text === "string" && delta.text !== "") {
        this.handlers.onToken(delta.text);
      } else if (delta.type === "thinking_delta" && typeof delta.thinking === "string") {
        this.thought += delta.thinking.length;
        this.handlers.onThinking(this.thought);
      }
    }
  }
}

/** A network chunk can hold megabytes; it is parsed in slices with the page let through between them. */
const SLICE_BYTES = 262_144;

/** Gives the event loop a turn (input, frames) without the clamping of nested timers. */
function nextTurn(): Promise<void> {
  return new Promise((resolve) => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => {
      channel.port1.close();
      resolve();
    };
    channel.port2.postMessage(null);
  });
}

/** Reads `body` to its end; the reader is cancelled in every case. Read failures throw. */
export async function readEventStream(
  body: ReadableStream<Uint8Array>,
  handlers: StreamHandlers,
): Promise<StreamOutcome> {
  const parser = new EventStreamParser(handlers);
  const reader = body.getReader();
  try {
    for (;;) {
      const { done, value } = await reader.read();
      if (done) return parser.end();
      for (let at = 0; value && at < value.length; at += SLICE_BYTES) {
        if (at > 0) await nextTurn();
        if (!parser.push(value.subarray(at, at + SLICE_BYTES))) return parser.state;
      }
    }
  } finally {
    reader.cancel().catch(() => {
      // Already closed or errored: nothing left to release.
    });
  }
}
