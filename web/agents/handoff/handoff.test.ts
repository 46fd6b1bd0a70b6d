import { describe, expect, it } from "vitest";

import type { LaunchCliOptions } from "../../workspace/records";
import { handOff, NOT_IN_FRONT, STOP_WAIT_MS, type HandoffDeps, type HandoffPane } from "./handoff";

const CODEX = { command: "codex", label: "Codex" };
const PANE: HandoffPane = {
  id: "pane-1",
  cwd: "/home/u/My App",
  worktree: { repoPath: "/home/u/My App", branch: "tarsel/x", path: "/home/u/My App-worktrees/x" },
};

/** Deps that record every step, in order. */
function recorder(overrides: Partial<HandoffDeps> = {}) {
  const steps: string[] = [];
  const launched: LaunchCliOptions[] = [];
  const deps: HandoffDeps = {
    inFront: () => true,
    save: async (name, _text, folder) => {
      steps.push(`save ${name} in ${folder}`);
      return { path: `${folder}/.tarsel/${name}`, usedFallback: false };
    },
    copy: (text) => void steps.push(`copy ${text}`),
    inject: (paneId, text) => void steps.push(`inject ${paneId} ${JSON.stringify(text)}`),
    wait: async (ms) => void steps.push(`wait ${ms}`),
    launch: (options) => {
      steps.push("launch");
      launched.push(options);
    },
    now: () => 1_700_000_000_500,
    ...overrides,
  };
  return { deps, steps, launched };
}

describe("handOff", () => {
  it("saves the brief, copies it, stops the agent, then replaces the pane with the target", async () => {
    const { deps, steps, launched } = recorder();
    await handOff(deps, PANE, CODEX, "the brief");
    expect(steps).toEqual([
      "save handoff-1700000000-my-app.md in /home/u/My App",
      "copy the brief",
      'inject pane-1 "\\u001b"',
      `wait ${STOP_WAIT_MS}`,
      "launch",
    ]);
    expect(launched).toEqual([{
      cliCommand: "codex",
      label: "Codex",
      oneShot: false,
      initialPrompt: "Read the handoff brief at /home/u/My App/.tarsel/handoff-1700000000-my-app.md and continue that work.",
      cwd: PANE.cwd,
      worktree: PANE.worktree,
      replacePaneId: "pane-1",
    }]);
  });

  it.each([
    ["the tab is no longer in front", { inFront: () => false }, NOT_IN_FRONT],
    [
      "the brief cannot be saved",
      { save: () => Promise.reject(new Error("disk full")) },
      "The brief could not be saved (disk full). Nothing was changed - copy the brief and paste it into an agent yourself.",
    ],
    [
      "the saved path has an at sign",
      { save: async () => ({ path: "/home/me@work/.tarsel/b.md", usedFallback: true }) },
      "The brief was saved to /home/me@work/.tarsel/b.md, but the prompt could not be built safely. Open it in an agent yourself.",
    ],
    [
      "the saved path is too long to type",
      { save: async () => ({ path: `/${"d".repeat(300)}/b.md`, usedFallback: false }) },
      `The brief was saved to /${"d".repeat(300)}/b.md, but the prompt could not be built safely. Open it in an agent yourself.`,
    ],
  ] as const)("leaves the pane alone when %s", async (_name, overrides, message) => {
    const { deps, steps } = recorder(overrides);
    await expect(handOff(deps, PANE, CODEX, "brief")).rejects.toThrow(message);
    // Saving may have happened; nothing after it did.
    expect(steps.filter((step) => !step.startsWith("save"))).toEqual([]);
  });

  it("lets a pane without a folder or worktree launch where the tab decides", async () => {
    const { deps, launched } = recorder();
    await handOff(deps, { id: "pane-2" }, CODEX, "brief");
    expect(launched[0]).not.toHaveProperty("cwd");
    expect(launched[0]).not.toHaveProperty("worktree");
    expect(launched[0]?.replacePaneId).toBe("pane-2");
  });
});
