// Block records for tests: a finished `ls` with exit code 0 unless told otherwise.
import type { CommandBlock } from "./types";

export function makeBlock(extra: Partial<CommandBlock> = {}): CommandBlock {
  return {
    id: "blk-1-1",
    command: "ls",
    output: "",
    rawOutput: "",
    state: "done",
    exitCode: 0,
    startedAt: 0,
    endedAt: 1,
    telemetry: null,
    awaitingInput: false,
    ...extra,
  };
}
