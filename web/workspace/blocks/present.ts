// What the command-blocks list and the assistant show of a block.
import type { BlockTelemetry, CommandBlock, TelemetryStep } from "./types";

/** Milliseconds as "840ms", "12.3s" or "4m 5s". */
export function formatDuration(ms: number): string {
  const total = Number.isFinite(ms) && ms > 0 ? Math.round(ms) : 0;
  if (total < 1000) return `${total}ms`;
  if (total < 60_000) return `${(total / 1000).toFixed(1)}s`;
  let minutes = Math.floor(total / 60_000);
  let seconds = Math.round((total % 60_000) / 1000);
  if (seconds === 60) {
    minutes += 1;
    seconds = 0;
  }
  return `${minutes}m ${seconds}s`;
}

/** The duration of an ended block; null while it runs. */
export function blockDuration(block: CommandBlock): string | null {
  return block.endedAt === null ? null : formatDuration(block.endedAt - block.startedAt);
}

export type BlockStatusIcon = "running" | "success" | "unknown" | "failure";

export function blockStatusIcon(block: CommandBlock): BlockStatusIcon {
  if (block.state === "running") return "running";
  if (block.exitCode === null) return "unknown";
  return block.exitCode === 0 ? "success" : "failure";
}

export const BLOCK_TEXTS = {
  heading: "Command Blocks",
  emptyTitle: "No command blocks yet",
  emptyHint:
    "Run a command in the terminal and it'll appear here as a scannable block — command, " +
    "output, exit status, and timing.",
  noCommand: "(no command captured)",
  unknownStatus: "finished, exit status unknown",
  copyCommand: "Copy command",
  nothingToCopy: "No command was captured for this block",
  hideOutput: "Hide output",
} as const;

export const showOutputLabel = (lines: number): string => `Show output (${lines} lines)`;

/** More output lines than this start collapsed. */
export const COLLAPSE_LINES = 20;

export interface OutputView {
  text: string;
  lines: number;
  collapsedByDefault: boolean;
}

export function outputView(output: string): OutputView {
  const text = output.trimEnd();
  const lines = text === "" ? 0 : text.split("\n").length;
  return { text, lines, collapsedByDefault: lines > COLLAPSE_LINES };
}

export function stepLine(step: TelemetryStep): string {
  const parts = [step.label];
  if (step.toolUses !== undefined) {
    parts.push(`${step.toolUses} tool ${step.toolUses === 1 ? "use" : "uses"}`);
  }
  if (step.tokens !== undefined) parts.push(`${step.tokens} tokens`);
  return parts.join(" · ");
}

export interface TelemetryStrip {
  shellCommands: string | null;
  working: boolean;
  steps: string[];
  autoMode: string | null;
  background: string | null;
}

export function telemetryStrip(telemetry: BlockTelemetry): TelemetryStrip {
  const ran = telemetry.shellCommands;
  return {
    shellCommands:
      ran === undefined ? null : `Ran ${ran} shell command${ran === 1 ? "" : "s"}`,
    working: telemetry.working,
    steps: telemetry.steps.map(stepLine),
    autoMode: telemetry.autoMode ? "auto mode on (shift+tab to cycle)" : null,
    background: telemetry.background === undefined ? null : `${telemetry.background} background`,
  };
}

const CONTEXT_LIMIT = 12_000;

/** A pane's blocks as the assistant reads them: the last 12 000 characters. */
export function blocksContext(blocks: readonly CommandBlock[]): string {
  return blocks
    .map((block) => `$ ${block.command}\n${block.output}`)
    .join("\n\n")
    .slice(-CONTEXT_LIMIT);
}
