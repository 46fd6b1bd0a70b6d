import { describe, expect, it } from "vitest";

import { RECORDED_STREAMS, type Reported } from "./recordedStreams";
import { EventStreamParser, readEventStream } from "./streamReader";
import { bodyOf } from "./testBody";

const encoder = new TextEncoder();

/** A seeded generator, so a failing split can be replayed. */
function splitter(seed: number) {
  let state = seed;
  return () => {
    state = (state * 1_103_515_245 + 12_345) % 2_147_483_648;
    return state / 2_147_483_648;
  };
}

type Splitting = (bytes: Uint8Array) => Uint8Array[];

const SPLITTINGS: [string, Splitting][] = [
  ["whole", (bytes) => [bytes]],
  ["1-byte chunks", (bytes) => Array.from(bytes, (byte) => Uint8Array.of(byte))],
  [
    "random chunks",
    (bytes) => {
      const random = splitter(bytes.length);
      const chunks: Uint8Array[] = [];
      for (let at = 0; at < bytes.length; ) {
        const size = 1 + Math.floor(random() * 300);
        chunks.push(bytes.subarray(at, at + size));
        at += size;
      }
      return chunks;
    },
  ],
];

function parse(chunks: Uint8Array[]) {
  const reported: Reported[] = [];
  const parser = new EventStreamParser({
    onToken: (piece) => reported.push(["token", piece]),
    onThinking: (chars) => reported.push(["thinking", chars]),
    onError: (message) => reported.push(["error", message]),
    onRefund: () => reported.push(["refund"]),
  });
  for (const chunk of chunks) if (!parser.push(chunk)) break;
  return { reported, outcome: parser.end() };
}

describe("EventStreamParser", () => {
  const cases = RECORDED_STREAMS.flatMap((stream) =>
    SPLITTINGS.map(([how, split]) => ({ name: `${stream.name}, ${how}`, stream, split })),
  );

  it.each(cases)("$name", ({ stream, split }) => {
    const result = parse(split(encoder.encode(stream.body)));
    expect(result).toEqual({ reported: stream.reported, outcome: stream.outcome });
  });

  it("ignores what arrives after the stream ended", () => {
    const reported: string[] = [];
    const parser = new EventStreamParser({
      onToken: (piece) => reported.push(piece),
      onThinking: () => undefined,
      onError: () => undefined,
    });
    expect(parser.push(encoder.encode('data: {"choices":[{"delta":{"content":"a"}}]}\ndata: [DONE]\n'))).toBe(false);
    expect(parser.push(encoder.encode('data: {"choices":[{"delta":{"content":"b"}}]}\n'))).toBe(false);
    expect(parser.end()).toBe("done");
    expect(reported).toEqual(["a"]);
  });
});

describe("readEventStream", () => {
  const handlers = (tokens: string[]) => ({
    onToken: (piece: string) => tokens.push(piece),
    onThinking: () => undefined,
    onError: () => undefined,
  });

  it("stops reading at [DONE] and cancels the body", async () => {
    const tokens: string[] = [];
    const source = bodyOf([
      encoder.encode('data: {"choices":[{"delta":{"content":"one"}}]}\n\ndata: [DONE]\n\n'),
      encoder.encode('data: {"choices":[{"delta":{"content":"two"}}]}\n\n'),
    ]);
    await expect(readEventStream(source.body, handlers(tokens))).resolves.toBe("done");
    expect(tokens).toEqual(["one"]);
    expect(source.cancelled()).toBe(true);
  });

  it("reads a chunk of many slices (events and characters split between them) like small chunks", async () => {
    const tokens: string[] = [];
    const pieces = Array.from({ length: 3_000 }, (_, i) => `${i} ü😀 `);
    const text = pieces.map((piece) => `data: ${JSON.stringify({ choices: [{ delta: { content: piece } }] })}\n\n`).join("");
    const bytes = encoder.encode(text + "data: [DONE]\n\n");
    expect(bytes.length).toBeGreaterThan(100_000);
    const source = bodyOf([bytes]);
    await expect(readEventStream(source.body, handlers(tokens))).resolves.toBe("done");
    expect(tokens).toEqual(pieces);
  });

  it("throws when the connection breaks mid-stream, after reporting what arrived", async () => {
    const tokens: string[] = [];
    const source = bodyOf(
      [encoder.encode('data: {"choices":[{"delta":{"content":"one"}}]}\n\ndata: {"choi')],
      new TypeError("Network connection lost"),
    );
    await expect(readEventStream(source.body, handlers(tokens))).rejects.toThrow("Network connection lost");
    expect(tokens).toEqual(["one"]);
  });
});
