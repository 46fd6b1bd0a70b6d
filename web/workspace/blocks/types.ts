// Records of command blocks: one command line, its output, exit code and timing.

export interface TelemetryStep {
  label: string;
  toolUses?: number;
  tokens?: string;
}

/** What an agent's own status lines say about its run. */
export interface BlockTelemetry {
  shellCommands?: number;
  /** The last 40 steps. */
  steps: TelemetryStep[];
  autoMode?: true;
  background?: number;
  working: boolean;
}

export type BlockState = "running" | "done";

/** A block is never changed in place: every change replaces it with a new object. */
export interface CommandBlock {
  readonly id: string;
  /** Trimmed; may be empty. */
  readonly command: string;
  /** Plain text: escape sequences and carriage returns removed; the last 200 000 characters. */
  readonly output: string;
  /** As received, escape sequences included; the same cap. */
  readonly rawOutput: string;
  readonly state: BlockState;
  /** null when unknown. */
  readonly exitCode: number | null;
  /** High-resolution clock values in milliseconds. */
  readonly startedAt: number;
  readonly endedAt: number | null;
  readonly telemetry: BlockTelemetry | null;
  /** The newest local web address seen in the output. */
  readonly previewUrl?: string;
  /** The block runs and its output ends like a question to the user. */
  readonly awaitingInput: boolean;
  /** The block runs the pane's agent (the command its launch typed). */
  readonly agent?: true;
  /** The agent of this running block is back at its input prompt, waiting for a request. */
  readonly agentIdle?: boolean;
}

export interface BlocksSnapshot {
  blocks: CommandBlock[];
}
