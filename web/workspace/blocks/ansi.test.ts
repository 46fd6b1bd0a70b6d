import { expect, it } from "vitest";

import { MAX_CARRY, splitIncompleteEscape, stripAnsi } from "./ansi";

it.each([
  ["colours and carriage returns", "\x1b[1;31mred\x1b[0m\r\n", "red\n"],
  ["title by BEL and by ST", "\x1b]0;title\x07a\x1b]2;t\x1b\\b", "ab"],
  ["private modes and keypad", "\x1b[?2004h\x1b=\x1b>x\x1b[?1l", "x"],
  ["charset, save and restore cursor", "\x1b(B\x1b7y\x1b8\x1bc", "y"],
  ["device control string", "\x1bP1$r0m\x1b\\z", "z"],
  ["unterminated title keeps its text", "\x1b]0;half", "]0;half"],
  ["plain text untouched", "a > b [1]", "a > b [1]"],
  ["a terminal reset with shift-in", "done\x1b(B\x0f\x1b[0m\x07\n", "done\n"],
  ["words spaced by cursor moves", "Welcome\x1b[9Gto\x1b[Cthe\x1b[3CCLI\x1b[2D", "Welcome to the   CLI"],
  ["a move to the first column", "\x1b[1G50%\x1b[G60%", "50%60%"],
  ["an echo redrawn over its first letter", "c\bclaude\x1b[?1l\x1b>\r\r\n", "claude\n"],
  ["backspaces at a line start, tabs kept", "a\n\b\bb\tc\x00", "a\nb\tc"],
])("stripAnsi: %s", (_, text, plain) => {
  expect(stripAnsi(text)).toBe(plain);
});

const longOsc = `\x1b]0;${"t".repeat(MAX_CARRY)}`;

it.each<[string, string, [string, string]]>([
  ["complete text", "ab\x1b[0m\x1b]133;A\x07", ["ab\x1b[0m\x1b]133;A\x07", ""]],
  ["cut OSC", "ab\x1b]133;D;", ["ab", "\x1b]133;D;"]],
  ["OSC cut inside its ST", "ab\x1b]133;C\x1b", ["ab", "\x1b]133;C\x1b"]],
  ["cut CSI", "ab\x1b[38;5", ["ab", "\x1b[38;5"]],
  ["lone ESC", "ab\x1b", ["ab", "\x1b"]],
  ["CSI that can never complete", "ab\x1b[1\x01", ["ab\x1b[1\x01", ""]],
  ["OSC longer than the carry limit", longOsc, [longOsc, ""]],
])("splitIncompleteEscape: %s", (_, text, parts) => {
  expect(splitIncompleteEscape(text)).toEqual(parts);
});
