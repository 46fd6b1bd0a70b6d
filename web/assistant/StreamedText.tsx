// A reply's text that may grow to megabytes while it streams. The text is drawn as settled
// parts (ending at a line break, never changing again) plus a live tail, so each new piece
// only lays out the tail instead of the whole reply.
import { memo, useRef } from "react";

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
  return <span className="hv-chat-part">{text}</span>;
});

export function StreamedText({ text }: { text: string }) {
  const settled = useRef<Settled>({ parts: [], length: 0 });
  settled.current = settle(settled.current, text);
  const { parts, length } = settled.current;
  return (
    <>
      {parts.map((part, index) => (
        <Part key={index} text={part} />
      ))}
      {length < text.length && <span className="hv-chat-tail">{text.slice(length)}</span>}
    </>
  );
}
