// A pane's status as its footer, border and confirmations read it from its blocks.
import type { CommandBlock } from "./types";

export interface PaneStatus {
  working: boolean;
  autoMode: boolean;
  needsInput: boolean;
  previewUrl: string | null;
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
  return {
    working:
      last !== undefined &&
      !isPlaceholder(last) &&
      (last.state === "running" || last.telemetry?.working === true),
    autoMode: last?.telemetry?.autoMode === true,
    needsInput: last?.awaitingInput === true,
    previewUrl,
  };
}

export function isPaneWorking(blocks: readonly CommandBlock[]): boolean {
  return paneStatus(blocks).working;
}

export const NEEDS_YOU_TOOLTIP = "The output looks like a prompt waiting on you (heuristic)";

export type PaneStatusWord = "needs you" | "working…" | "auto mode on" | "ready";

export function paneStatusWord(status: PaneStatus): PaneStatusWord {
  if (status.needsInput) return "needs you";
  if (status.working) return "working…";
  if (status.autoMode) return "auto mode on";
  return "ready";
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
