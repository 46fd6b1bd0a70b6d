// A reply's text that may grow to megabytes while it streams. The text is drawn as settled
// parts (ending at a line break, never changing again) plus a live tail, so each new piece
// only lays out the tail instead of the whole reply.
import { memo, useRef, type ReactNode } from "react";

const TAIL_LIMIT = 4_096;
const HARD_LIMIT = 65_536;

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
  const tail = text.slice(base.length);
  let cut = tail.lastIndexOf("\n") + 1;
  if (cut === 0 && tail.length > HARD_LIMIT) cut = tail.length;
  if (cut === 0) return base;
  return { parts: [...base.parts, tail.slice(0, cut)], length: base.length + cut };
}

const Part = memo(function Part({ text }: { text: string }) {
  return <div className="hv-chat-part">{text}</div>;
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
