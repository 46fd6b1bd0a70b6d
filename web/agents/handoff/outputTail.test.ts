import { describe, expect, it } from "vitest";

import { comparisonKey, outputTail } from "./outputTail";

describe("comparisonKey", () => {
  it.each([
    ["⠋ Thinking… 12s (3 tokens)", "thinking… #s (# tokens)"],
    ["✻ Working   ·  1,024 files ↑", "working #,# files"],
    ["│ ▌ ■ ─", ""],
    ["  MiXeD   Case  ", "mixed case"],
  ])("%j", (line, key) => {
    expect(comparisonKey(line)).toBe(key);
  });
});

describe("outputTail", () => {
  it("collapses a spinner redrawn a thousand times into its newest line, in order", () => {
    const frames = Array.from({ length: 1000 }, (_, i) => `\x1b[2K\r${"⠋⠙⠹⠸"[i % 4]} Building ${i}s`);
    const output = ["$ make", ...frames, "Build finished", "Build finished   "].join("\r\n");
    expect(outputTail(output, 80)).toBe("$ make\n⠸ Building 999s\nBuild finished");
  });

  it("keeps the last lines up to the limit, skipping lines of fewer than three key characters", () => {
    const lines = Array.from({ length: 50 }, (_, i) => `line ${String.fromCharCode(97 + (i % 26))}${i >= 26 ? "x" : ""}`);
    const tail = outputTail([...lines, "ok", "─────", ""].join("\n"), 40).split("\n");
    expect(tail).toHaveLength(40);
    expect(tail[0]).toBe(lines[10]);
    expect(tail.at(-1)).toBe(lines[49]);
  });

  it("cuts a line longer than 400 characters and redacts secrets before comparing", () => {
    const long = "x".repeat(399) + "yz";
    const tail = outputTail(`${long}\nOPENAI_API_KEY=sk-abcdefghijklmnopqrstuv\nOPENAI_API_KEY=other-secret-value`, 40);
    expect(tail).toBe(`${"x".repeat(399)}y…\nOPENAI_API_KEY=[redacted]`);
  });

  it("is empty for output with nothing readable", () => {
    expect(outputTail("\x1b[?25l⠋\r\n \r\n", 80)).toBe("");
  });
});
