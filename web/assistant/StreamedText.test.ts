import { describe, expect, it } from "vitest";

import { settle } from "./StreamedText";

const NONE = { parts: [], length: 0 };
const line = (i: number) => `line ${String(i).padStart(5, "0")} ${"x".repeat(80)}\n`;

describe("settle", () => {
  it("settles whole lines as the text grows, keeping earlier parts as they were", () => {
    let text = "";
    let settled: ReturnType<typeof settle> = NONE;
    const seen: string[] = [];
    let changed = 0;
    for (let i = 0; i < 600; i++) {
      text += line(i).slice(0, 40);
      settled = settle(settled, text);
      text += line(i).slice(40);
      settled = settle(settled, text);
      settled.parts.forEach((part, index) => {
        if (seen[index] !== undefined && seen[index] !== part) changed++;
        seen[index] = part;
      });
    }
    expect(changed).toBe(0);
    expect(settled.parts.length).toBeGreaterThan(10);
    expect(settled.parts.every((part) => part.endsWith("\n"))).toBe(true);
    expect(settled.parts.join("") + text.slice(settled.length)).toBe(text);
    expect(text.length - settled.length).toBeLessThanOrEqual(4_096);
  });

  it.each([
    ["a reply replaced by a short error", "⚠ He did not answer this time."],
    ["a different long text", "other\n".repeat(2_000)],
  ])("starts over for %s", (_, next) => {
    const first = settle(NONE, line(1).repeat(100));
    const after = settle(first, next);
    expect(after.parts.join("") + next.slice(after.length)).toBe(next);
  });

  it("cuts a huge text without line breaks at its size", () => {
    const text = "y".repeat(70_000);
    const settled = settle(NONE, text);
    expect(settled.parts.join("") + text.slice(settled.length)).toBe(text);
  });
});
