import { describe, expect, it } from "vitest";

import { defaultWorktreeBase, harnessWorktreeBase, isInsideBase, isPathInside, samePath, sanitizeForPath } from "./paths";

describe("worktree paths", () => {
  it.each([
    ["/home/u/app", "/home/u/app-worktrees"],
    ["/home/u/app/", "/home/u/app-worktrees"],
    ["/app", "/app-worktrees"],
    ["C:\\src\\app", "C:\\src\\app-worktrees"],
    ["app", "app/app-worktrees"],
  ])("the base of %s is %s", (repo, base) => {
    expect(defaultWorktreeBase(repo)).toBe(base);
  });

  it("the harness base is the repository's own .worktrees", () => {
    expect(harnessWorktreeBase("/home/u/app")).toBe("/home/u/app/.worktrees");
  });

  it.each([
    ["tarsel/fix-login", "tarsel-fix-login"],
    ["a\\b/c", "a-b-c"],
  ])("branch %s lives in folder %s", (branch, folder) => {
    expect(sanitizeForPath(branch)).toBe(folder);
  });

  it.each([
    ["C:\\Src\\App\\", "c:/src/app", true],
    ["/a/b//", "/a/b", true],
    ["/a/b", "/a/bc", false],
  ])("samePath(%s, %s) is %s", (a, b, same) => {
    expect(samePath(a, b)).toBe(same);
  });

  it.each([
    ["/home/u/app-worktrees", true],
    ["/home/u/APP-worktrees/tarsel-x/", true],
    ["/home/u/app/.worktrees/x", true],
    ["/home/u/app-worktrees-old/x", false],
    ["/home/u/app", false],
    ["/home/u/app/src", false],
    ["/home/u/app-worktrees/../app", false],
    ["/home/u/app/.worktrees/../../x", false],
  ])("%s inside the bases of /home/u/app: %s", (path, inside) => {
    expect(isInsideBase("/home/u/app", path)).toBe(inside);
  });

  it("a folder is inside itself, a sibling with a longer name is not", () => {
    expect(isPathInside("/x/y", "/x/y/")).toBe(true);
    expect(isPathInside("/x/yz", "/x/y")).toBe(false);
  });
});
