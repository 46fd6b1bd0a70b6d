// Parses a reply's event stream away from the page's main thread: a long reply arrives as
// megabytes of small events much faster than the page could parse them between frames.
// It receives the body's chunks and hands on what they hold as it is parsed.
import { EventStreamParser, type StreamOutcome } from "./streamReader";

export type ToParser = { bytes: Uint8Array } | { end: true };

export interface FromParser {
  text: string;
  /** The latest thinking count, when the chunk carried one. */
  thinking?: number;
  error?: string;
  refunded?: true;
  outcome: StreamOutcome;
}

const scope = self as unknown as {
  onmessage: ((event: MessageEvent<ToParser>) => void) | null;
  postMessage(message: FromParser): void;
};

let pieces: string[] = [];
let thinking: number | undefined;
let error: string | undefined;
let refunded = false;
const parser = new EventStreamParser({
  onToken: (piece) => pieces.push(piece),
  onThinking: (chars) => (thinking = chars),
  onError: (message) => (error = message),
  onRefund: () => (refunded = true),
});

/** A network chunk can hold megabytes: its text is handed on a slice at a time, as it is parsed. */
const SLICE_BYTES = 65_536;

scope.onmessage = (event) => {
  if (!("bytes" in event.data)) {
    hand(parser.end());
    return;
  }
  const { bytes } = event.data;
  for (let at = 0; at < bytes.length && parser.state === "open"; at += SLICE_BYTES) {
    parser.push(bytes.subarray(at, at + SLICE_BYTES));
    const news = pieces.length > 0 || thinking !== undefined || error !== undefined || refunded;
    if (news || parser.state !== "open") hand(parser.state);
  }
};

function hand(outcome: StreamOutcome): void {
  const message: FromParser = { text: pieces.join(""), outcome };
  if (thinking !== undefined) message.thinking = thinking;
  if (error !== undefined) message.error = error;
  if (refunded) message.refunded = true;
  pieces = [];
  refunded = false;
  thinking = undefined;
  error = undefined;
  scope.postMessage(message);
}
