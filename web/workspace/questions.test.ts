import { describe, expect, it } from "vitest";

import {
  agentsCutByLayout,
  closePaneQuestion,
  closeTabQuestion,
  goHomeQuestion,
  setLayoutQuestion,
  workingAgentCount,
} from "./questions";
import { agent, pane, tab } from "./testFixtures";

describe("questions", () => {
  it.each([
    [0, null, null, null],
    [
      1,
      "1 agent is still running in this tab. Closing it stops it and discards the output. " +
        "Close anyway?",
      "1 agent is still running. Going home closes the workspace, stops it and discards the " +
        "output. Close anyway?",
      "This layout has fewer panes. 1 agent would be closed and its output discarded. Continue?",
    ],
    [
      3,
      "3 agents are still running in this tab. Closing it stops them and discards the output. " +
        "Close anyway?",
      "3 agents are still running. Going home closes the workspace, stops them and discards the " +
        "output. Close anyway?",
      "This layout has fewer panes. 3 agents would be closed and their output discarded. " +
        "Continue?",
    ],
  ])("for %i agents", (n, closeTab, goHome, setLayout) => {
    expect(closeTabQuestion(n)).toBe(closeTab);
    expect(goHomeQuestion(n)).toBe(goHome);
    expect(setLayoutQuestion(n)).toBe(setLayout);
  });

  it("asks before closing a working pane only", () => {
    expect(closePaneQuestion(false)).toBeNull();
    expect(closePaneQuestion(true)).toBe(
      "This pane is still working. Closing it stops the command and discards its output. " +
        "Close anyway?",
    );
  });
});

describe("counts", () => {
  const t = tab("six", [pane("p1"), agent("a1"), agent("a2"), pane("p2"), agent("a3"), pane("p3")]);

  it("counts working agent panes only", () => {
    const working = new Set(["p1", "a1", "a3"]);
    expect(workingAgentCount([t], (id) => working.has(id))).toBe(2);
    expect(workingAgentCount([t, { ...t, id: "t2" }], (id) => working.has(id))).toBe(4);
    expect(workingAgentCount([t], () => false)).toBe(0);
  });

  it.each([
    ["single", 3],
    ["quad", 1],
    ["six", 0],
    ["sixteen", 0],
  ])("a switch to %s cuts %i agents", (layoutId, expected) => {
    expect(agentsCutByLayout(t, layoutId)).toBe(expected);
  });
});
