// A block keeps only the end of its output, so of a large chunk of plain output the parser
// needs only the end too. Decoding and scanning the rest cost as much as everything else
// the page does per chunk while a command floods the terminal.
import { MAX_OUTPUT } from "../blocks/parser";

/** How much of a plain chunk's end is parsed. */
export const PARSE_TAIL_BYTES = 2 * MAX_OUTPUT;

const ESC = 0x1b;
const COLON = 0x3a;
const SLASH = 0x2f;

function hasSchemeMark(bytes: Uint8Array, end: number): boolean {
  for (let i = bytes.indexOf(COLON); i >= 0 && i < end; i = bytes.indexOf(COLON, i + 1)) {
    if (bytes[i + 1] === SLASH && bytes[i + 2] === SLASH) return true;
  }
  return false;
}

/**
 * The end of `chunk` that is enough for the parser, starting on a character boundary; or
 * null when the whole chunk matters: it is small, it holds escape sequences (marks can be
 * anywhere), or an address ("://") lies in the part that would be skipped.
 */
export function floodTail(chunk: Uint8Array): Uint8Array | null {
  if (chunk.length <= PARSE_TAIL_BYTES * 2) return null;
  if (chunk.indexOf(ESC) >= 0) return null;
  const cut = chunk.length - PARSE_TAIL_BYTES;
  // An address may straddle the cut; its scheme mark decides.
  if (hasSchemeMark(chunk, cut + 2)) return null;
  let start = cut;
  while (start < chunk.length && ((chunk[start] ?? 0) & 0xc0) === 0x80) start += 1;
  return chunk.subarray(start);
}

/**
 * Decodes a chunk for the parser, streaming on from `decoder`: of a large plain chunk only
 * its end, unless that text is too short to fill a block's output (wide characters, or
 * carriage returns, which the parser drops): then all of it, each byte read once. Returns
 * the decoder that carries on with the next chunk.
 */
export function decodeForParser(
  chunk: Uint8Array,
  decoder: TextDecoder,
  tailsAllowed: boolean,
): { text: string; decoder: TextDecoder } {
  const tail = tailsAllowed ? floodTail(chunk) : null;
  if (!tail) return { text: decoder.decode(chunk, { stream: true }), decoder };
  // The tail starts on a character boundary, so a fresh decoder reads it exactly.
  const next = new TextDecoder("utf-8");
  const text = next.decode(tail, { stream: true });
  if (text.length >= PARSE_TAIL_BYTES * 0.75) return { text, decoder: next };
  // The head ends on that boundary, so the previous decoder finishes with it.
  const head = decoder.decode(chunk.subarray(0, chunk.length - tail.length));
  return { text: head + text, decoder: next };
}
