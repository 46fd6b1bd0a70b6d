import { describe, expect, it } from "vitest";

import { BlockParser } from "../blocks/parser";
import { decodeForParser, floodTail, PARSE_TAIL_BYTES } from "./floodTail";

const encoder = new TextEncoder();
const bigText = (line: string, size: number) => line.repeat(Math.ceil(size / line.length));

describe("floodTail", () => {
  const line = "ümlaut → λ plain output line\r\n";
  const plain = encoder.encode(bigText(line, PARSE_TAIL_BYTES * 3));
  const withEscape = plain.slice();
  withEscape[5] = 0x1b;

  it.each([
    ["a small chunk", encoder.encode("hello\r\n".repeat(10)), false],
    ["a large plain chunk", plain, true],
    ["an escape sequence anywhere", withEscape, false],
    [
      "an address in the skipped part",
      encoder.encode("http://localhost:5173/\n" + bigText("x", PARSE_TAIL_BYTES * 3)),
      false,
    ],
  ])("%s", (_name, chunk, shortened) => {
    const tail = floodTail(chunk);
    expect(tail !== null).toBe(shortened);
  });

  it("starts on a character boundary and keeps at least the parsed size", () => {
    for (let shift = 0; shift < 4; shift++) {
      const chunk = plain.subarray(shift);
      const tail = floodTail(chunk)!;
      expect(tail.length).toBeGreaterThanOrEqual(PARSE_TAIL_BYTES - 3);
      expect(tail[0]! & 0xc0).not.toBe(0x80);
      expect(new TextDecoder("utf-8", { fatal: true }).decode(tail)).toBeTypeOf("string");
    }
  });

  it("leaves the block exactly as parsing the whole chunk would", () => {
    const parse = (bytes: Uint8Array) => {
      const parser = new BlockParser({ integration: true, now: () => 0 });
      parser.push("\x1b]133;A\x07$ \x1b]133;B\x07");
      parser.setTypedCommand("cat big.txt");
      parser.push("cat big.txt\r\n\x1b]133;C\x07");
      parser.push(new TextDecoder().decode(bytes));
      parser.push("\x1b]133;D;0\x07");
      const [block] = parser.snapshot().blocks;
      return { output: block?.output, exitCode: block?.exitCode, command: block?.command };
    };
    expect(parse(floodTail(plain)!)).toEqual(parse(plain));
  });
});

describe("decodeForParser", () => {
  it.each([
    ["plain text: only the end", "plain output line\r\n", true],
    ["wide characters: all of it", "漢字のテキスト行\r\n", false],
  ])("%s, streaming on across chunks", (_name, line, shortened) => {
    const bytes = encoder.encode("é" + bigText(line, PARSE_TAIL_BYTES * 3) + "ü");
    // A character cut at both chunk edges.
    const first = bytes.subarray(0, 1);
    const middle = bytes.subarray(1, bytes.length - 1);
    const last = bytes.subarray(bytes.length - 1);
    const whole = new TextDecoder().decode(bytes);

    let decoder = new TextDecoder("utf-8");
    const parts: string[] = [];
    for (const chunk of [first, middle, last]) {
      const step = decodeForParser(chunk, decoder, true);
      parts.push(step.text);
      decoder = step.decoder;
    }
    const text = parts.join("");
    if (shortened) {
      expect(whole.endsWith(text)).toBe(true);
      expect(text.length).toBeLessThan(whole.length);
    } else {
      expect(text).toBe(whole);
    }
  });
});
