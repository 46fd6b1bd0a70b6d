// Records the first-run screens of the agent CLIs for the screen attention replay test.
// Install the CLIs in a scratch folder, then run from the repository root (tsx comes with the
// end-to-end tests' packages):
//   npm install --prefix /tmp/clis @anthropic-ai/claude-code @openai/codex @google/gemini-cli
//   e2e/node_modules/.bin/tsx web/workspace/blocks/recordings/recordAgents.ts /tmp/clis/node_modules/.bin [name ...]
// Each CLI runs in a fresh HOME and project folder, without network access to its service
// (as on this project's machines), in front of a headless terminal that answers its queries.
// The raw output, the answers, the titles and the final screen go to `agents/<name>.json`.
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";

import { AgentSession } from "./agentSession";

type Step = { screen: string } | { type: string } | { exit: true };

interface Scenario {
  about: string;
  command: string;
  steps: Step[];
}

export const AGENT_SCENARIOS: Readonly<Record<string, Scenario>> = {
  "claude-offline": {
    about: "Claude Code cannot reach its service: it shows a connection error and exits.",
    command: "claude",
    steps: [{ screen: "Unable to connect" }, { exit: true }],
  },
  "gemini-trust": {
    about: "Gemini CLI's first start in a folder: a boxed question whether to trust it.",
    command: "gemini",
    steps: [{ screen: "Do you trust the files in this folder?" }],
  },
  "gemini-sign-in": {
    about: "Gemini CLI after the folder is trusted: a boxed menu of sign-in methods.",
    command: "gemini",
    steps: [
      { screen: "Do you trust the files in this folder?" },
      { type: "\r" },
      { screen: "How would you like to authenticate" },
    ],
  },
  "codex-sign-in": {
    about: "Codex's first start: a sign-in menu ending \"Press enter to continue\".",
    command: "codex",
    steps: [{ screen: "Press enter to continue" }],
  },
};

async function record(name: string, bin: string): Promise<void> {
  const scenario = AGENT_SCENARIOS[name];
  if (!scenario) throw new Error(`[record] no scenario ${name}`);
  const root = mkdtempSync(join(tmpdir(), "tarsel-agent-rec-"));
  const home = join(root, "home");
  const project = join(root, "project");
  mkdirSync(home);
  mkdirSync(project);
  const session = AgentSession.start(scenario.command, project, {
    HOME: home,
    PATH: `${bin}:/usr/local/bin:/usr/bin:/bin`,
  });
  try {
    for (const step of scenario.steps) {
      if ("screen" in step) await session.waitForScreen(step.screen, 180_000);
      else if ("type" in step) session.type(step.type);
      else await session.waitForExit();
    }
    const recording = await session.toRecording(scenario.about);
    const file = fileURLToPath(new URL(`./agents/${name}.json`, import.meta.url));
    mkdirSync(fileURLToPath(new URL("./agents/", import.meta.url)), { recursive: true });
    // Temporary folder names would change with every recording.
    const text = JSON.stringify(recording, null, 1).replaceAll(root, "/tmp/rec");
    writeFileSync(file, `${text}\n`);
    console.log(`[record] ${name}: ${recording.events.length} events -> ${file}`);
  } finally {
    session.dispose();
    rmSync(root, { recursive: true, force: true });
  }
}

const isMain = process.argv[1] !== undefined && fileURLToPath(import.meta.url) === process.argv[1];
if (isMain) {
  const [bin, ...names] = process.argv.slice(2);
  if (!bin) throw new Error("[record] give the folder that holds the CLIs (node_modules/.bin)");
  for (const name of names.length > 0 ? names : Object.keys(AGENT_SCENARIOS)) {
    await record(name, bin);
  }
  process.exit(0);
}
