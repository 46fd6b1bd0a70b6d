// Records the first-run screens of the agent CLIs for the screen attention replay test.
// Install the CLIs in a scratch folder, then run from the repository root (tsx comes with the
// end-to-end tests' packages):
//   npm install --prefix /tmp/clis @anthropic-ai/claude-code @openai/codex @google/gemini-cli
//   e2e/node_modules/.bin/tsx web/workspace/blocks/recordings/recordAgents.ts /tmp/clis/node_modules/.bin [name ...]
// Each CLI runs in a fresh HOME and project folder, without network access to its service
// (as on this project's machines), in front of a headless terminal that answers its queries.
// The "claude-…" sessions with a model talk to a scripted stand-in on the loopback interface.
// The raw output, the answers, the titles and the final screen go to `agents/<name>.json`.
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";

import { AgentSession } from "./agentSession";
import { startLoopbackModel } from "./loopbackModel";

type Step = { screen: string } | { type: string } | { exit: true };

interface Scenario {
  about: string;
  command: string;
  steps: Step[];
  /** Claude Code set up (first-run screens done, folder trusted) against the stand-in. */
  model?: true;
}

const API_KEY = "sk-ant-api03-loopback-0123456789abcdefghij";

/** Claude Code's own record of a finished first run, a trusted folder and an approved key. */
function claudeSettings(project: string): object {
  return {
    hasCompletedOnboarding: true,
    theme: "dark",
    projects: { [project]: { hasTrustDialogAccepted: true, hasCompletedProjectOnboarding: true } },
    customApiKeyResponses: { approved: [API_KEY.slice(-20)], rejected: [] },
  };
}

const ask = (text: string): Step[] => [{ type: text }, { screen: text }, { type: "\r" }];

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
  "claude-idle": {
    about: "Claude Code answered a request and is back at its input prompt.",
    command: "claude --permission-mode default",
    model: true,
    steps: [{ screen: "? for shortcuts" }, ...ask("please say hello"), { screen: "Anything else?" }],
  },
  "claude-permission": {
    about: "Claude Code asks whether to run a shell command the model asked for.",
    command: "claude --permission-mode default",
    model: true,
    steps: [{ screen: "? for shortcuts" }, ...ask("please list the files"),
      { screen: "Do you want to proceed?" }],
  },
  "codex-sign-in": {
    about: "Codex's first start: a sign-in menu ending \"Press enter to continue\".",
    command: "codex",
    steps: [{ screen: "Press enter to continue" }],
  },
};

/** The CLI outlives the terminal for a moment (it saves its state on hang-up). */
async function removeWhenLeft(folder: string): Promise<void> {
  for (let attempt = 1; ; attempt++) {
    try {
      rmSync(folder, { recursive: true, force: true });
      return;
    } catch (err) {
      if (attempt >= 10) throw err;
      await new Promise((resolve) => setTimeout(resolve, 500));
    }
  }
}

async function record(name: string, bin: string): Promise<void> {
  const scenario = AGENT_SCENARIOS[name];
  if (!scenario) throw new Error(`[record] no scenario ${name}`);
  const root = mkdtempSync(join(tmpdir(), "tarsel-agent-rec-"));
  const home = join(root, "home");
  const project = join(root, "project");
  mkdirSync(home);
  mkdirSync(project);
  const model = scenario.model ? await startLoopbackModel() : null;
  const env: Record<string, string> = { HOME: home, PATH: `${bin}:/usr/local/bin:/usr/bin:/bin` };
  if (model) {
    writeFileSync(join(home, ".claude.json"), JSON.stringify(claudeSettings(project)));
    Object.assign(env, { ANTHROPIC_BASE_URL: model.url, ANTHROPIC_API_KEY: API_KEY });
  }
  const session = AgentSession.start(scenario.command, project, env);
  try {
    for (const step of scenario.steps) {
      if ("screen" in step) await session.waitForScreen(step.screen, 180_000);
      else if ("type" in step) session.type(step.type);
      else await session.waitForExit();
    }
    const recording = await session.toRecording(scenario.about);
    const file = fileURLToPath(new URL(`./agents/${name}.json`, import.meta.url));
    mkdirSync(fileURLToPath(new URL("./agents/", import.meta.url)), { recursive: true });
    // Temporary folder names would change with every recording; the same length keeps the
    // CLI's layout (it moves the cursor past them).
    const stable = root.replace(/[^/]{6}$/, "XXXXXX");
    const text = JSON.stringify(recording, null, 1).replaceAll(root, stable);
    writeFileSync(file, `${text}\n`);
    console.log(`[record] ${name}: ${recording.events.length} events -> ${file}`);
  } finally {
    session.dispose();
    model?.stop();
    await removeWhenLeft(root);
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
