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
