// While the shell-integration line is typed into a fresh shell its echo is held back: the
// output is shown from the shell's first mark on, or all of it once the wait is over.
import { fromFirstMark } from "./shells";
import type { PtyChunk } from "./ptyClient";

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

export class IntegrationHiding {
  private hiding = false;
  private hidden: string[] = [];
  private lastHiddenBytes: Uint8Array | null = null;

  constructor(private readonly write: (data: string | Uint8Array) => void) {}

  get active(): boolean {
    return this.hiding;
  }

  /** Holds the output back from now on, until `release`. */
  begin(): void {
    this.hiding = true;
  }

  /** Keeps a chunk back: its decoded text, and its bytes for a character cut at its end. */
  hold(chunk: PtyChunk, text: string): void {
    this.lastHiddenBytes = typeof chunk === "string" ? null : chunk;
    this.hidden.push(text);
  }

  /** Text the decoder gave up at the end: held like the rest, with no bytes left to finish. */
  holdRest(text: string): void {
    this.lastHiddenBytes = null;
    if (this.hiding) this.hidden.push(text);
  }

  /** Shows the output held back: from the first mark on when one came, else all of it. */
  release(fromMark: boolean): void {
    if (!this.hiding) return;
    this.hiding = false;
    const text = this.hidden.join("");
    this.hidden = [];
    const shown = fromMark ? fromFirstMark(text) : text;
    if (shown !== "") this.write(shown);
    // A character cut by the last held chunk continues in the next one, which goes to the
    // terminal as bytes: give it the start of that character too.
    const tail = this.lastHiddenBytes ? incompleteUtf8Tail(this.lastHiddenBytes) : null;
    this.lastHiddenBytes = null;
    if (tail && tail.length > 0) this.write(tail);
  }
}
