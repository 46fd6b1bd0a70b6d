// A stand-in for an agent CLI that a test drives: named like a known CLI so the app takes it
// for one, it draws an input prompt the app reads as "at its prompt", logs every line typed
// into it, and leaves, answers or writes files when the test tells it to.
import { appendFileSync, chmodSync, existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { waitFor } from "./app.ts";

/** What the agent shows: its input prompt, busy work, or a question waiting on the user. */
export type ScriptedMode = "prompt" | "busy" | "ask";

export interface ScriptedAgentOptions {
  /** The known CLI it poses as ("claude", "codex", …); its executable gets this name. */
  cli?: string;
  /** What it shows first; "prompt" unless told. */
  start?: ScriptedMode;
  /** When set, every mail pointer line typed into it is answered with a note of this text
   * (numbered), written into its outbox addressed the way the pointer line asks. */
  reply?: string;
}

export interface ScriptedAgent {
  /** The command line that starts this agent (a pane's CLI command). */
  command: string;
  /** Folder holding its log and control files. */
  stateDir: string;
  /** Every line typed into it so far (Enter ends a line). */
  lines(): string[];
  /** Waits for a typed line matching `pattern` and returns it. */
  waitForLine(pattern: RegExp, timeoutMs?: number): Promise<string>;
  /** Switches what it shows. */
  show(mode: ScriptedMode): void;
  /** Starts answering mail pointer lines with notes of this text, or stops (null). */
  setReply(text: string | null): void;
  /** Writes a file at `path` relative to its working folder (whole, by a rename). */
  writeFile(path: string, text: string): void;
  /** Drops a note into its outbox, the way an agent sends mail. */
  sendMail(to: string, body: string, from?: string): void;
}

// The program itself: plain Node, no packages. It polls a control file for commands (one JSON
// object a line) and treats the terminal in its default line mode, as the shell left it.
const PROGRAM = String.raw`
const fs = require("fs");
const path = require("path");
const stateDir = process.argv[process.argv.indexOf("--scripted") + 1];
const options = JSON.parse(fs.readFileSync(path.join(stateDir, "options.json"), "utf8"));
const label = options.label;
const out = (text) => process.stdout.write(text);
const title = (text) => out("\x1b]0;" + text + "\x07");
const RULE = "\u2500".repeat(48);
let mode = "";
let replies = 0;

function show(next) {
  mode = next;
  if (next === "prompt") {
    title("\u2733 " + label);
    out("\r\n  ? for shortcuts\r\n" + RULE + "\r\n\u276f ");
  } else if (next === "busy") {
    title("\u25d0 " + label);
    // Enough lines to push the last prompt well out of the tail the app reads.
    for (let i = 1; i <= 10; i += 1) out("\r\n\u2722 Working through the task, step " + i + " (esc to interrupt)");
    out("\r\n");
  } else if (next === "ask") {
    title("\u270b " + label);
    out("\r\nDo you want to proceed?\r\n\u276f 1. Yes\r\n  2. No\r\n");
  }
}

function writeFile(rel, text) {
  const target = path.resolve(process.cwd(), rel);
  fs.mkdirSync(path.dirname(target), { recursive: true });
  // Whole or not at all: a watcher never sees half a file.
  fs.writeFileSync(target + ".part", text);
  fs.renameSync(target + ".part", target);
}

function answer(line) {
  const pointer = /^Mail from .*To reply, write .* with first line "to: ([^"]+)"(?: and second line "from: ([^"]+)")?/.exec(line);
  if (!pointer || typeof options.reply !== "string") return;
  replies += 1;
  const head = "to: " + pointer[1] + "\n" + (pointer[2] ? "from: " + pointer[2] + "\n" : "");
  writeFile(".tarsel/mail/outbox/reply-" + process.pid + "-" + replies + ".md", head + "\n" + options.reply + " " + replies + "\n");
}

let pending = "";
process.stdin.setEncoding("utf8");
process.stdin.on("data", (chunk) => {
  pending += chunk;
  let end;
  while ((end = pending.search(/[\r\n]/)) >= 0) {
    const line = pending.slice(0, end);
    pending = pending.slice(end + 1);
    if (line === "" ) continue;
    fs.appendFileSync(path.join(stateDir, "input.log"), line + "\n");
    answer(line);
    if (mode === "prompt") {
      out("\r\n\u25cf Noted.\r\n");
      show("prompt");
    }
  }
});
process.stdin.on("end", () => process.exit(0));

const control = path.join(stateDir, "control.jsonl");
let offset = 0;
setInterval(() => {
  let text = "";
  try {
    text = fs.readFileSync(control, "utf8");
  } catch {
    return;
  }
  const complete = text.lastIndexOf("\n") + 1;
  if (complete <= offset) return;
  const commands = text.slice(offset, complete).split("\n").filter(Boolean);
  offset = complete;
  for (const command of commands) {
    const c = JSON.parse(command);
    if ("reply" in c) options.reply = c.reply;
    if (c.show) show(c.show);
    if (c.write) writeFile(c.write.path, c.write.text);
  }
}, 100);

show(options.start);
`;

let notes = 0;

const LABELS: Record<string, string> = { claude: "Claude Code", codex: "Codex", gemini: "Gemini CLI" };

/**
 * Installs a scripted agent named `name` under `dir` (the test's temp folder): the executable
 * `dir/bin/<cli>` (shared by every scripted agent of that CLI there) and the state folder
 * `dir/scripted-<name>`.
 */
export function scriptedAgent(dir: string, name: string, options: ScriptedAgentOptions = {}): ScriptedAgent {
  const cli = options.cli ?? "claude";
  const bin = join(dir, "bin");
  mkdirSync(bin, { recursive: true });
  const executable = join(bin, cli);
  writeFileSync(executable, `#!${process.execPath}\n${PROGRAM}`);
  chmodSync(executable, 0o755);

  const stateDir = join(dir, `scripted-${name}`);
  mkdirSync(stateDir, { recursive: true });
  writeFileSync(join(stateDir, "options.json"), JSON.stringify({
    label: LABELS[cli] ?? cli,
    start: options.start ?? "prompt",
    reply: options.reply,
  }));
  const log = join(stateDir, "input.log");
  const control = (command: object) => appendFileSync(join(stateDir, "control.jsonl"), `${JSON.stringify(command)}\n`);
  const lines = () => (existsSync(log) ? readFileSync(log, "utf8").split("\n").filter(Boolean) : []);

  const agent: ScriptedAgent = {
    command: `${executable} --scripted ${stateDir}`,
    stateDir,
    lines,
    waitForLine: (pattern, timeoutMs = 20000) =>
      waitFor(`${name} to be typed a line matching ${pattern}`, () => lines().find((l) => pattern.test(l)), timeoutMs),
    show: (mode) => control({ show: mode }),
    setReply: (text) => control({ reply: text }),
    writeFile: (path, text) => control({ write: { path, text } }),
    sendMail: (to, body, from) =>
      agent.writeFile(`.tarsel/mail/outbox/note-${Date.now()}-${++notes}.md`,
        `to: ${to}\n${from ? `from: ${from}\n` : ""}\n${body}\n`),
  };
  return agent;
}
