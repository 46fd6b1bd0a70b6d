import { describe, expect, it } from "vitest";

import { isHiddenName, isIgnored, parseGitignore } from "./gitignore";

describe(".gitignore rules of a folder", () => {
  it.each([
    ["*.log\n!keep.log", "a.log", true],
    ["*.log\n!keep.log", "keep.log", false],
    ["!keep.log\n*.log", "keep.log", true],
    ["build/", "build", true],
    ["/out", "out", true],
    ["src/gen", "src", false],
    ["src/gen", "gen", false],
    ["my\\ notes.txt", "my notes.txt", true],
    ["# *.txt\n\n   ", "a.txt", false],
    ["  *.tmp  ", "x.tmp", true],
    ["?.c", "a.c", true],
    ["?.c", "ab.c", false],
    ["*.c", "dir/a.c", false],
    ["[ab].txt", "b.txt", true],
    ["[a-c].txt", "c.txt", true],
    ["[ab].txt", "c.txt", false],
    ["a.b", "axb", false],
    ["(x)+", "(x)+", true],
    ["[unclosed", "[unclosed", true],
    ["[unclosed", "u", false],
    ["log", "catalog", false],
  ])("%j: %j hidden is %j", (text, name, hidden) => {
    expect(isIgnored(parseGitignore(text), name)).toBe(hidden);
  });

  it("always hides the heavy folders, whatever the rules say", () => {
    const rules = parseGitignore("!node_modules");
    expect(isHiddenName("node_modules", rules)).toBe(true);
    expect(isHiddenName(".git", [])).toBe(true);
    expect(isHiddenName("src", rules)).toBe(false);
  });
});
