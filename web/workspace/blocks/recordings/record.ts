// Records real bash and zsh sessions for the block parser's replay test. From the
// repository root (tsx comes with the end-to-end tests' packages):
//   e2e/node_modules/.bin/tsx web/workspace/blocks/recordings/record.ts [bash|zsh ...]
// Each shell is started in a pseudo-terminal with an empty HOME, gets the integration
// line as a pane types it, and runs the commands below; the raw output chunks are
// written to `<shell>.json` beside this file.
import { writeFileSync } from "node:fs";
import { fileURLToPath } from "node:url";

import { shellLaunch } from "../../terminal/shells";
import { ShellSession } from "./session";

/** Command lines typed in every recorded session, in order. */
const RECORDED_COMMANDS: string[][] = [
  ["echo hello"],
  ["false"],
  ["printf 'a\\nb\\n'"],
  ["printf 'one'; sleep 0.3; printf ' two\\n'"],
  ["for i in 1 2; do", 'echo "n$i"', "done"],
  ["seq 1 3000"],
  ['echo "Local: http://0.0.0.0:5173/"'],
];
const QUESTION = "printf 'Continue? [y/N] '; read -r answer";
const ANSWER = "n";

async function record(shell: string): Promise<void> {
  const session = ShellSession.start(shell);
  try {
    const line = shellLaunch(shell).injectLine;
    if (line === null) throw new Error(`The ${shell} shell has no integration line.`);
    await session.integrate(line);
    for (const lines of RECORDED_COMMANDS) await session.run(lines);
    await session.start(QUESTION, "[y/N] ");
    await session.run([ANSWER]);
    await session.exit();
    const file = fileURLToPath(new URL(`./${shell}.json`, import.meta.url));
    writeFileSync(file, `${JSON.stringify(session.toRecording(), null, 1)}\n`);
    console.log(`[record] ${shell}: ${session.events.length} events -> ${file}`);
  } finally {
    await session.dispose();
  }
}

const isMain = process.argv[1] !== undefined && fileURLToPath(import.meta.url) === process.argv[1];
if (isMain) {
  const shells = process.argv.slice(2);
  for (const shell of shells.length > 0 ? shells : ["bash", "zsh"]) await record(shell);
}
