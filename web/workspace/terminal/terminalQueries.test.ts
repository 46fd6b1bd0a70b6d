import { describe, expect, it } from "vitest";

import { isTerminalAnswer, withoutQueries } from "./terminalQueries";

describe("terminal queries", () => {
  it("are taken out of late output, and nothing else is", () => {
    // What Claude Code, Codex and Gemini CLI asked at start, between their drawing.
    const asked =
      "\x1b[?2004h\x1b]11;?\x1b\\\x1b[c\x1b[>0q\x1b[?u\x1b[>7u\x1b[6n\x1b[?1007$p" +
      "\x1b[1mhi\x1b[0m\x1b]0;title\x07\x1b[2J\x1b[>c";
    expect(withoutQueries(asked)).toBe(
      "\x1b[?2004h\x1b[>7u\x1b[1mhi\x1b[0m\x1b]0;title\x07\x1b[2J",
    );
  });

  it.each<[string, boolean]>([
    ["\x1b[?1;2c", true],
    ["\x1b[>0;276;0c", true],
    ["\x1b[?1;2c\x1b[?1;2c", true],
    ["\x1b[?1007;0$y", true],
    ["\x1b]11;rgb:1e1e/1e1e/2e2e\x1b\\", true],
    ["\x1b[A", false],
    ["1;2c", false],
    ["\x1b[3;1R", false],
    ["\x1b[200~\x1b[?1;2c\x1b[201~", false],
  ])("%j is an answer: %s", (data, answer) => {
    expect(isTerminalAnswer(data)).toBe(answer);
  });
});
