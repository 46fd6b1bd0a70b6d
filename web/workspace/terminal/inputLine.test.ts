import { describe, expect, it } from "vitest";

import { InputLine } from "./inputLine";

const ESC = "\x1b";

/** Feeds each piece as one terminal data event; returns the finished lines and what is left. */
function typeInto(pieces: string[]): { lines: string[]; rest: string } {
  const input = new InputLine();
  const lines = pieces.flatMap((piece) => input.feed(piece));
  return { lines, rest: input.current };
}

describe("typed command line", () => {
  it.each<[string, string[], string[], string]>([
    ["a correction with Backspace", ["git stats", "\x7f", "us", "\r"], ["git status"], ""],
    ["BS (8) as well as DEL", ["lss", "\b", "\n"], ["ls"], ""],
    [
      "arrow keys in both cursor modes",
      ["ls", `${ESC}[A`, `${ESC}OB`, `${ESC}[1;5C`, " -l\r"],
      ["ls -l"],
      "",
    ],
    ["function keys and Alt+key", ["a", `${ESC}[15~`, `${ESC}b`, "b\r"], ["ab"], ""],
    ["Ctrl-W with blanks around the word", ["ls -la /tmp", "\x17"], [], "ls -la"],
    ["Ctrl-W on a trailing blank", ["ls -la /tmp ", "\x17"], [], "ls -la"],
    ["Ctrl-C clears", ["rm -rf x", "\x03", "pwd\r"], ["pwd"], ""],
    ["Ctrl-U clears", ["abc", "\x15", "d"], [], "d"],
    ["Ctrl-K clears", ["abc", "\x0b", "e"], [], "e"],
    ["other control characters add nothing", ["a\tb\x01c"], [], "abc"],
    ["OSC ended by BEL", [`x${ESC}]11;rgb:0/0/0\x07y`], [], "xy"],
    [
      "OSC ended by ESC \\, split across events",
      [`x${ESC}]10;rgb`, `:1/1/1${ESC}`, "\\y"],
      [],
      "xy",
    ],
    ["DCS holding a lone ESC", [`a${ESC}Pq${ESC}x${ESC}\\b`], [], "ab"],
    [
      "bracketed paste of two lines",
      [`${ESC}[200~echo 1\necho 2${ESC}[201~`],
      ["echo 1"],
      "echo 2",
    ],
    ["CRLF ends one line and an empty one", ["ls\r\n"], ["ls", ""], ""],
    ["Backspace removes a whole emoji", ["hi 👋", "\x7f"], [], "hi "],
    ["Backspace on an empty line", ["\x7f\x7f"], [], ""],
  ])("%s", (_, pieces, lines, rest) => {
    expect(typeInto(pieces)).toEqual({ lines, rest });
  });

  it("ignores input that is not text", () => {
    const input = new InputLine();
    expect(input.feed(undefined as unknown as string)).toEqual([]);
    expect(input.current).toBe("");
  });
});
