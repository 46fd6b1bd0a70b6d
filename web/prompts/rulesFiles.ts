// The agent rules files that agent CLIs read from the repository root, and the
// starter file offered when a project has none.
import { joinPath, pathExists, writeTextFile } from "../workspace/files/fileSystem";

/** Each file as path segments below the working folder, in the order they are listed. */
const RULES_FILES: readonly (readonly string[])[] = [
  ["CLAUDE.md"],
  ["AGENTS.md"],
  ["GEMINI.md"],
  [".cursorrules"],
  [".github", "copilot-instructions.md"],
];

export interface RulesFile {
  name: string;
  path: string;
}

const pathIn = (folder: string, segments: readonly string[]): string => segments.reduce(joinPath, folder);

/** The rules files that exist in `folder`, in listing order. */
export async function findRulesFiles(
  folder: string,
  exists: (path: string) => Promise<boolean> = pathExists,
): Promise<RulesFile[]> {
  const candidates = RULES_FILES.map((segments) => ({ name: segments.join("/"), path: pathIn(folder, segments) }));
  const found = await Promise.all(candidates.map((file) => exists(file.path)));
  return candidates.filter((_, index) => found[index]);
}

export const STARTER_RULES =
  [
    "# Project rules for AI agents",
    "",
    "Agents working in this repo read this file automatically. Keep it short —",
    "every line here is context on every run.",
    "",
    "## What this project is",
    "",
    "<one paragraph>",
    "",
    "## Commands",
    "",
    "- Build:",
    "- Test:",
    "",
    "## Conventions",
    "",
    "-",
    "",
    "## Don't",
    "",
    "-",
  ].join("\n") + "\n";

export interface RulesFileIo {
  exists(path: string): Promise<boolean>;
  write(path: string, text: string): Promise<void>;
}

/**
 * Writes the starter text to `name` in `folder` and returns the file's path. A file that
 * appeared there meanwhile is kept as it is, never overwritten.
 */
export async function createRulesFile(
  folder: string,
  name: string,
  io: RulesFileIo = { exists: pathExists, write: writeTextFile },
): Promise<string> {
  const path = joinPath(folder, name);
  if (!(await io.exists(path))) await io.write(path, STARTER_RULES);
  return path;
}
