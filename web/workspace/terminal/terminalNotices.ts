// The lines a session writes into its own terminal: exit, failures, notes. Outside text
// (messages, folders) has its control characters blanked so it cannot act on the terminal.

const ESC = "\x1b";
const RESET = `${ESC}[0m`;
const RED = `${ESC}[31m`;
const YELLOW = `${ESC}[33m`;
const DIM_GREY = `${ESC}[2;90m`;
const GREY_244 = `${ESC}[38;5;244m`;

export const EXITED_NOTICE = "[this shell has exited - close the pane or open a new terminal]";
export const WEDGED_MESSAGE =
  "[the shell produced no output after repeated respawns - the terminal subsystem looks " +
  "wedged. Restart the app.]";
export const STREAM_DIED_MESSAGE =
  "[terminal output stream died — this pane can no longer receive output. Close it and open " +
  "a new pane.]";
const QUICK_EXIT_LINES = [
  "The shell exited immediately — the workspace folder may be missing, or the shell " +
    "failed to start:",
  "Open a new workspace (Home) or re-pick the folder.",
] as const;

/** Control characters of outside text shown in a note would act on the terminal. */
const printable = (text: string): string => text.replace(/[\u0000-\u001f\u007f-\u009f]/g, " ");

export const exitLine = (exitCode: number | null | undefined): string =>
  `\r\n${DIM_GREY}[process exited with code ${exitCode ?? "unknown"}]${RESET}\r\n`;

/** After a failing exit right at start: the pane's folder is the usual cause. */
export function quickExitLines(cwd: string): string {
  const [first, second] = QUICK_EXIT_LINES;
  return `${YELLOW}${first} ${printable(cwd)}\r\n${second}${RESET}\r\n`;
}

export const spawnFailedLine = (message: string): string =>
  `${RED}Failed to start shell process: ${printable(message)}${RESET}\r\n`;

export const wedgedLine = (): string => `\r\n${RED}${WEDGED_MESSAGE}${RESET}\r\n`;

export const streamDiedLine = (): string => `\r\n${RED}${STREAM_DIED_MESSAGE}${RESET}\r\n`;

export const exitedNoticeLine = (): string => `\r\n${GREY_244}${EXITED_NOTICE}${RESET}\r\n`;

export const noteLine = (text: string): string => `\r\n${YELLOW}${printable(text)}${RESET}\r\n`;
