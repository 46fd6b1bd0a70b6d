import { describe, expect, it } from "vitest";

import { BlockParser } from "../blocks/parser";
import { floodTail, PARSE_TAIL_BYTES } from "./floodTail";

const encoder = new TextEncoder();
const bigText = (line: string, size: number) => line.repeat(Math.ceil(size / line.length));

describe("floodTail", () => {
  const plain = encoder.encode(bigText("ümlaut → λ plain output line\r\n", PARSE_TAIL_BYTES * 3));

  it.each([
    ["a small chunk", encoder.encode("hello\r\n".repeat(10)), false],
    ["a large plain chunk", plain, true],
    ["an escape sequence anywhere", (() => { const b = plain.slice(); b[5] = 0x1b; return b; })(), false],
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
