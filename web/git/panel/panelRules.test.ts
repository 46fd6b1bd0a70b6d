import { describe, expect, it } from "vitest";

import type { Pane } from "../../workspace/records";
import { checkpointAge, repositoryFolder } from "./panelRules";

describe("repositoryFolder", () => {
  const worktree = { repoPath: "/repo", branch: "tarsel/a", path: "/repo-worktrees/a" };
  it.each<[string, Pane[], string | null]>([
    ["a worktree pane's repository first", [{ id: "a", cwd: "/other" }, { id: "b", cwd: "/repo-worktrees/a", worktree }], "/repo"],
    ["else a plain pane's folder", [{ id: "a" }, { id: "b", cwd: "/plain" }], "/plain"],
    ["nothing without folders", [{ id: "a" }], null],
  ])("takes %s", (_, panes, folder) => {
    expect(repositoryFolder(panes)).toBe(folder);
  });
});

describe("checkpointAge", () => {
  it.each<[number, string]>([
    [9_999, "just now"],
    [10_000, "10s ago"],
    [59_999, "59s ago"],
    [60_000, "1m ago"],
    [3_599_999, "59m ago"],
    [3_600_000, "1h ago"],
    [7_199_000, "1h ago"],
    [-5_000, "just now"],
  ])("reads %i ms as %s", (elapsed, text) => {
    expect(checkpointAge(1_000_000_000, 1_000_000_000 + elapsed)).toBe(text);
  });
});
