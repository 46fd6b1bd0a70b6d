// Agent telemetry read from a block's plain output: shell commands run, steps with
// tool uses and tokens, auto mode, background tasks, and whether it is still working.
import type { BlockTelemetry, TelemetryStep } from "./types";

const TELEMETRY_WINDOW = 16000;
const WORKING_WINDOW = 600;
const MAX_STEPS = 40;

const SHELL_COMMANDS = /Ran\s+(\d+)\s+shell\s+commands?/i;
const AUTO_MODE = /auto\s+mode\s+on/i;
const BACKGROUND = /(\d+)\s+background/i;
const TOOL_USES = /(\d{1,12})\s+tool\s+uses?/i;
const TOKENS = /(\d{1,12}(?:\.\d{1,3})?\s?[kKmM]?)\s+tokens/i;
// Braille spinner frames, the agents' own busy words, and elapsed-seconds counters.
const WORKING = /[\u2800-\u28ff]|Thinking…|Working…|esc to interrupt|\(\d+s\b/i;

/** Whether the end of the output shows an agent busy. */
export function isWorkingOutput(output: string): boolean {
  return WORKING.test(output.slice(-WORKING_WINDOW));
}

function stepOf(line: string): TelemetryStep | null {
  const tools = TOOL_USES.exec(line);
  const tokens = TOKENS.exec(line);
  if (!tools && !tokens) return null;
  const cut = Math.min(tools?.index ?? line.length, tokens?.index ?? line.length);
  const label = line.slice(0, cut).replace(/[·|,\-\s]+$/, "");
  const step: TelemetryStep = { label: label || "step" };
  if (tools?.[1] !== undefined) step.toolUses = Number(tools[1]);
  if (tokens?.[1] !== undefined) step.tokens = tokens[1].replace(/\s+/g, "");
  return step;
}

/** The telemetry record of a block's output; null when nothing telemetric was found. */
export function computeTelemetry(output: string): BlockTelemetry | null {
  let shellCommands: number | undefined;
  let autoMode = false;
  let background: number | undefined;
  const steps: TelemetryStep[] = [];
  for (const raw of output.slice(-TELEMETRY_WINDOW).split("\n")) {
    const line = raw.trim();
    if (line === "") continue;
    const ran = SHELL_COMMANDS.exec(line);
    if (ran) {
      shellCommands = Number(ran[1]);
      continue;
    }
    if (AUTO_MODE.test(line)) autoMode = true;
    const bg = BACKGROUND.exec(line);
    if (bg) background = Number(bg[1]);
    const step = stepOf(line);
    if (step) steps.push(step);
  }
  if (shellCommands === undefined && steps.length === 0 && !autoMode && background === undefined) {
    return null;
  }
  const telemetry: BlockTelemetry = {
    steps: steps.slice(-MAX_STEPS),
    working: isWorkingOutput(output),
  };
  if (shellCommands !== undefined) telemetry.shellCommands = shellCommands;
  if (autoMode) telemetry.autoMode = true;
  if (background !== undefined) telemetry.background = background;
  return telemetry;
}
