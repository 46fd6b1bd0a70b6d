// A pane's status as its footer, border and confirmations read it from its blocks.
import type { CommandBlock } from "./types";

export interface PaneStatus {
  working: boolean;
  autoMode: boolean;
  needsInput: boolean;
  previewUrl: string | null;
  /** The pane's agent is back at its input prompt. */
  agentIdle: boolean;
  /** The pane's agent has ended (its block is the last and done), with its exit status. */
  agentExit: { code: number | null } | null;
}

/** A block opened at a prompt that has seen neither a command nor output yet. */
export function isPlaceholder(block: CommandBlock): boolean {
  return block.state === "running" && block.command.trim() === "" && block.output.trim() === "";
}

export function paneStatus(blocks: readonly CommandBlock[]): PaneStatus {
  const last = blocks.at(-1);
  let previewUrl: string | null = null;
  for (let i = blocks.length - 1; i >= 0 && previewUrl === null; i -= 1) {
    previewUrl = blocks[i]?.previewUrl ?? null;
  }
  const agentIdle = last?.state === "running" && last.agentIdle === true;
  return {
    working:
      last !== undefined &&
      !isPlaceholder(last) &&
      ((last.state === "running" && !agentIdle) || last.telemetry?.working === true),
    autoMode: last?.telemetry?.autoMode === true,
    needsInput: last?.awaitingInput === true,
    previewUrl,
    agentIdle,
    agentExit: last?.agent && last.state === "done" ? { code: last.exitCode } : null,
  };
}

export function isPaneWorking(blocks: readonly CommandBlock[]): boolean {
  return paneStatus(blocks).working;
}

export const NEEDS_YOU_TOOLTIP = "The output looks like a prompt waiting on you (heuristic)";

export type PaneStatusWord =
  | "needs you"
  | "idle at its prompt"
  | "working…"
  | "exited"
  | "auto mode on"
  | "ready";

export function paneStatusWord(status: PaneStatus): PaneStatusWord {
  if (status.needsInput) return "needs you";
  if (status.agentIdle) return "idle at its prompt";
  if (status.working) return "working…";
  if (status.agentExit) return "exited";
  if (status.autoMode) return "auto mode on";
  return "ready";
}

/** The tooltip of a status word, when it has one. */
export function paneStatusTooltip(status: PaneStatus): string | undefined {
  switch (paneStatusWord(status)) {
    case "needs you":
      return NEEDS_YOU_TOOLTIP;
    case "idle at its prompt":
      return "The agent is back at its input prompt, waiting for your next request";
    case "exited": {
      const code = status.agentExit?.code;
      return code === null || code === undefined
        ? "The agent has exited"
        : `The agent has exited with status ${code}`;
    }
    default:
      return undefined;
  }
}

/** Theme roles, each the `--hv-<role>` custom property. */
export type ThemeRole = "accent-orange" | "success" | "text-dim" | "border" | "border-active";

export const themeColor = (role: ThemeRole): string => `var(--hv-${role})`;

export function statusDot(status: PaneStatus): { role: ThemeRole; pulsing: boolean } {
  if (status.needsInput) return { role: "accent-orange", pulsing: true };
  if (status.working) return { role: "success", pulsing: true };
  return { role: "text-dim", pulsing: false };
}

/** The CSS colour of a pane's border. */
export function paneBorderColor(active: boolean, working: boolean): string {
  if (active) return themeColor("border-active");
  if (working) {
    return `color-mix(in srgb, ${themeColor("success")} 55%, ${themeColor("border")})`;
  }
  return themeColor("border");
}

export const previewTooltip = (address: string): string =>
  `Open ${address} in the embedded browser`;
