import { describe, expect, it } from "vitest";

import {
  addRecent,
  presetsFrom,
  recentFromLaunch,
  recentsFrom,
  withoutProject,
} from "./recents";
import type { LaunchWorkspaceOptions, RecentWorkspace } from "./records";

/** Launches in order, each recorded as the store does. */
function launchAll(launches: LaunchWorkspaceOptions[]): RecentWorkspace[] {
  let recents: RecentWorkspace[] = [];
  launches.forEach((options, i) => {
    const recent = recentFromLaunch(options, i);
    if (recent) recents = addRecent(recents, recent);
  });
  return recents;
}

const label = (r: RecentWorkspace) => (r.projectId ? `${r.projectId}@${r.folder}` : r.folder);

describe("recents", () => {
  it.each<[string, LaunchWorkspaceOptions[], string[]]>([
    ["the same folder twice: one entry, at the front", [{ folder: "/a" }, { folder: "/b" },
      { folder: "/a" }], ["/a", "/b"]],
    ["nothing without a folder or project", [{ folder: "/a" }, {}, { folder: "" }], ["/a"]],
    ["a project without a folder", [{ folder: "", projectId: "p1" }], ["p1@"]],
    ["one entry per project, whatever its folder", [{ folder: "/x", projectId: "p1" },
      { folder: "/y", projectId: "p1" }], ["p1@/y"]],
    ["a project launch beside the same folder without one", [{ folder: "/a" },
      { folder: "/a", projectId: "p1" }, { folder: "/a" }], ["/a", "p1@/a"]],
    ["the ninth folder pushing out the oldest, projects never",
      [{ folder: "/x", projectId: "p1" }, ...[1, 2, 3, 4, 5, 6, 7, 8, 9].map((n) => ({
        folder: `/f${n}`,
      }))],
      ["/f9", "/f8", "/f7", "/f6", "/f5", "/f4", "/f3", "/f2", "p1@/x"]],
  ])("records %s", (_, launches, expected) => {
    expect(launchAll(launches).map(label)).toEqual(expected);
  });

  it("records the layout, mode, time and the agents that ran", () => {
    const recent = recentFromLaunch(
      {
        folder: "/w",
        layoutId: "split",
        mode: "swarm",
        projectName: "ignored without an id",
        agents: [
          { name: "Claude Code", cliCommand: "claude", initialPrompt: "go" },
          { name: "Blank", cliCommand: " " },
          { name: "Codex", cliCommand: "codex" },
        ],
      },
      1234,
    );
    expect(recent).toEqual({
      folder: "/w",
      layoutId: "split",
      mode: "swarm",
      agentCount: 1,
      agents: [{ name: "Claude Code", cliCommand: "claude", initialPrompt: "go" }],
      openedAt: 1234,
      projectName: "ignored without an id",
    });
  });

  it("drops a deleted project's recents", () => {
    const recents = launchAll([{ folder: "/a", projectId: "p1" }, { folder: "/b" },
      { folder: "/c", projectId: "p2" }]);
    expect(withoutProject(recents, "p1").map(label)).toEqual(["p2@/c", "/b"]);
  });
});

describe("stored recents and presets", () => {
  it("keeps usable entries and fills what is missing", () => {
    const stored = [
      { folder: "/a", layoutId: "quad", mode: "swarm", agentCount: 1, openedAt: 5,
        agents: [{ name: "C", cliCommand: "claude" }, { name: 1 }], projectId: "p" },
      { folder: "/b", agents: "junk" },
      { layoutId: "quad" },
      null,
    ];
    expect(recentsFrom(stored)).toEqual([
      { folder: "/a", layoutId: "quad", mode: "swarm", agentCount: 1, openedAt: 5,
        agents: [{ name: "C", cliCommand: "claude" }], projectId: "p" },
      { folder: "/b", layoutId: "single", mode: "space", agentCount: 0, openedAt: 0, agents: [] },
    ]);
    expect(recentsFrom("junk")).toEqual([]);
  });

  it("keeps presets with an id and a name", () => {
    const stored = [
      { id: "preset-1", name: "Pair", folder: "/w", layoutId: "split", mode: "space",
        agents: [{ name: "C", cliCommand: "claude", initialPrompt: "go" }] },
      { id: "preset-2", name: "Bare", folder: 3 },
      { name: "No id" },
    ];
    expect(presetsFrom(stored)).toEqual([
      stored[0],
      { id: "preset-2", name: "Bare", layoutId: "single", mode: "space", agents: [] },
    ]);
    expect(presetsFrom({})).toEqual([]);
  });
});
