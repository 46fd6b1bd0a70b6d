import { describe, expect, it } from "vitest";

import { readScreen, screenText, titleState } from "./screenAttention";

const box = (...rows: string[]) => [
  "╭──────────────────────────────╮",
  ...rows.map((row) => `│ ${row.padEnd(28)} │`),
  "╰──────────────────────────────╯",
];

describe("readScreen", () => {
  it.each<[string, string[], string, boolean, { asks: boolean; idle: boolean }]>([
    ["a question at the end of a box row", box("Overwrite? [y/N]"), "", false,
      { asks: true, idle: false }],
    ["a trust question wrapped in a narrow box, rows below", [...box("Do you trust the files in",
      "this folder?"), "", "1. Yes"], "", false, { asks: true, idle: false }],
    ["a trust question on one row", ["Do you trust the files in this folder?", ...box("1. a")],
      "", false, { asks: true, idle: false }],
    ["a menu with a selected choice", box("How do you sign in?", "● 1. Google", "2. Key"), "",
      true, { asks: true, idle: false }],
    ["a numbered list without a selection", ["1. Create GEMINI.md", "2. /help"], "", false,
      { asks: false, idle: false }],
    ["an agent at its input prompt", ["> ", "? for shortcuts"], "", true,
      { asks: false, idle: true }],
    ["the same prompt in a plain terminal", ["> ", "? for shortcuts"], "", false,
      { asks: false, idle: false }],
    ["an agent working under its prompt", ["✻ Thinking (esc to interrupt)", "> ",
      "? for shortcuts"], "", true, { asks: false, idle: false }],
    ["a title saying ready", ["anything"], "◇  Ready (proj)", true, { asks: false, idle: true }],
    ["a title saying working over an idle-looking screen", ["? for shortcuts"],
      "✦  Reading files (proj)", true, { asks: false, idle: false }],
    ["a title asking for action", ["diff"], "✋  Action Required (proj)", true,
      { asks: true, idle: false }],
  ])("%s", (_, lines, title, agent, expected) => {
    const reading = readScreen(lines, title, agent);
    expect({ asks: reading.questions.length > 0, idle: reading.agentIdle }).toEqual(expected);
  });

  it("names a question by what it says, so the same one is recognised later", () => {
    const first = readScreen(["Continue?  [Y/n]", "", ""], "", false).questions;
    const redrawn = readScreen(["", "Continue? [Y/n]"], "", false).questions;
    expect(first).toEqual(redrawn);
  });
});

it("screen text drops box borders and the blank rows at the bottom", () => {
  expect(screenText([...box("a", "b"), "", "  "])).toBe("\na\nb");
});

it.each<[string, ReturnType<typeof titleState>]>([
  ["✋  Action Required (proj)", "waiting"],
  ["◇  Ready (proj)", "idle"],
  ["⏲  Working… (proj)", "working"],
  ["⠋ Claude Code", "working"],
  ["◐ Claude Code", "working"],
  ["✳ Claude Code", "idle"],
  ["zsh: ~/proj", null],
])("the title %j says %s", (title, state) => {
  expect(titleState(title)).toBe(state);
});
