// A reply's text that may grow to megabytes while it streams. The text is drawn as settled
// parts (ending at a line break, never changing again) plus a live tail, so each new piece
// only lays out the tail instead of the whole reply. Parts are small: a part is laid out
// only once it nears the screen, so a frame that brings in a large piece lays out the few
// parts that show, not the whole piece.
import { memo, useRef, type ReactNode } from "react";

const TAIL_LIMIT = 4_096;
/** A part ends at the last line break before this size, or at the first one after it. */
const PART_SIZE = 2_048;
const HARD_LIMIT = 65_536;
/** The log's line height in em, for the space a part keeps before it is laid out. */
const LINE_EM = 1.3;

interface Settled {
  parts: string[];
  length: number;
}

const NOTHING: Settled = { parts: [], length: 0 };

/** The settled parts of the text so far: the last ones still hold when the text only grew. */
export function settle(previous: Settled, text: string): Settled {
  const last = previous.parts.at(-1) ?? "";
  const head = (previous.parts[0] ?? "").slice(0, 64);
  const grew =
    text.length >= previous.length &&
    text.startsWith(head) &&
    text.charCodeAt(previous.length - 1) === last.charCodeAt(last.length - 1);
  const base = grew || previous.length === 0 ? previous : NOTHING;
  if (text.length - base.length <= TAIL_LIMIT) return base;
  const parts = [...base.parts];
  let length = base.length;
  while (text.length - length > TAIL_LIMIT) {
    const cut = partEnd(text, length);
    if (cut === null) break;
    parts.push(text.slice(length, cut));
    length = cut;
  }
  return length === base.length ? base : { parts, length };
}

/** Where a part starting at `start` ends, or null while its line is still unfinished. */
function partEnd(text: string, start: number): number | null {
  const before = text.lastIndexOf("\n", start + PART_SIZE - 1);
  if (before >= start) return before + 1;
  const after = text.indexOf("\n", start + PART_SIZE);
  if (after >= 0 && after - start < HARD_LIMIT) return after + 1;
  return text.length - start > HARD_LIMIT ? start + HARD_LIMIT : null;
}

/** Lines a part holds, for the space it keeps while it is not laid out. */
const lineCount = (text: string) => text.split("\n").length - 1 || 1;

const Part = memo(function Part({ text }: { text: string }) {
  return (
    <div className="hv-chat-part" style={{ containIntrinsicBlockSize: `auto ${lineCount(text) * LINE_EM}em` }}>
      {text}
    </div>
  );
});

export interface StreamedTextProps {
  text: string;
  /** Drawn inline before the text (an entry's number and sender). */
  lead?: ReactNode;
  /** Drawn inline after the text (spinner, badge, copy button). */
  trail?: ReactNode;
}

/**
 * Every part is a block of its own under the caller's block: blocks inside an inline element
 * would make the engine rebuild its continuation chain on every new part.
 */
export function StreamedText({ text, lead, trail }: StreamedTextProps) {
  const settled = useRef<Settled>({ parts: [], length: 0 });
  settled.current = settle(settled.current, text);
  const { parts, length } = settled.current;
  const tail = text.slice(length);
  const [first, ...rest] = parts;
  if (first === undefined) {
    return (
      <div className="hv-chat-first">
        {lead}
        <span className="hv-selectable">{tail}</span>
        {trail}
      </div>
    );
  }
  return (
    <>
      <div className="hv-chat-first">
        {lead}
        <span className="hv-selectable">{first}</span>
      </div>
      {rest.map((part, index) => (
        <Part key={index} text={part} />
      ))}
      <div className="hv-chat-tail hv-selectable">
        {tail}
        {trail}
      </div>
    </>
  );
}
