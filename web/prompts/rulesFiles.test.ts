import { describe, expect, it, vi } from "vitest";

import { createRulesFile, findRulesFiles, STARTER_RULES } from "./rulesFiles";

const existing = (...paths: string[]) => async (path: string) => paths.includes(path);

describe("rules files", () => {
  it.each([
    [[], []],
    [["/w/AGENTS.md", "/w/CLAUDE.md"], ["CLAUDE.md", "AGENTS.md"]],
    [
      ["/w/.github/copilot-instructions.md", "/w/.cursorrules", "/w/GEMINI.md", "/w/CLAUDE.md"],
      ["CLAUDE.md", "GEMINI.md", ".cursorrules", ".github/copilot-instructions.md"],
    ],
  ])("in a folder holding %j lists %j", async (present, names) => {
    const files = await findRulesFiles("/w/", existing(...present));
    expect(files.map((f) => f.name)).toEqual(names);
    expect(files.map((f) => f.path)).toEqual(names.map((name) => `/w/${name}`));
  });

  it("joins the copilot file segment by segment in a Windows folder", async () => {
    const files = await findRulesFiles("C:\\w", existing("C:\\w\\.github\\copilot-instructions.md"));
    expect(files).toEqual([{ name: ".github/copilot-instructions.md", path: "C:\\w\\.github\\copilot-instructions.md" }]);
  });

  it("starts a new rules file with the starter text", async () => {
    const write = vi.fn(async () => {});
    await expect(createRulesFile("/w", "AGENTS.md", { exists: async () => false, write })).resolves.toBe("/w/AGENTS.md");
    expect(write).toHaveBeenCalledWith("/w/AGENTS.md", STARTER_RULES);
    expect(STARTER_RULES).toBe(
      "# Project rules for AI agents\n\nAgents working in this repo read this file automatically. Keep it short —\n" +
        "every line here is context on every run.\n\n## What this project is\n\n<one paragraph>\n\n## Commands\n\n" +
        "- Build:\n- Test:\n\n## Conventions\n\n-\n\n## Don't\n\n-\n",
    );
  });

  it("never overwrites a file that appeared meanwhile, and passes write failures on", async () => {
    const write = vi.fn(async () => {});
    await createRulesFile("/w", "CLAUDE.md", { exists: async () => true, write });
    expect(write).not.toHaveBeenCalled();
    const refused = async () => {
      throw new Error("Permission denied");
    };
    await expect(createRulesFile("/w", "CLAUDE.md", { exists: async () => false, write: refused })).rejects.toThrow(
      "Permission denied",
    );
  });
});
