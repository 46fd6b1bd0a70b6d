// Programs ask the terminal about itself (device attributes, cursor position, colours, modes)
// and read the answer from their input. An answer that comes too late, after the asker has
// gone, is read by the shell instead and lands on the prompt as text ("1;2c").

// Device attributes (primary, secondary, tertiary), status and cursor reports, mode and
// version requests, the kitty keyboard request, and colour queries (OSC 10/11/12 with "?").
const QUERY =
  /\x1b\[[>=]?0?c|\x1b\[\??[56]n|\x1b\[\??\d+\$p|\x1b\[>0?q|\x1b\[\?u|\x1b\]1[0-2];\?(?:\x07|\x1b\\)/g;

// What the terminal answers to those; no key or paste produces these.
const ANSWER =
  /^(?:\x1b\[[?>=][\d;]*c|\x1b\[\??\d+;\d+\$y|\x1b\]1[0-2];rgb:[0-9a-f/]+(?:\x07|\x1b\\))+$/i;

/** Output shown late (held back while the shell was set up) loses its questions. */
export function withoutQueries(text: string): string {
  return text.includes("\x1b") ? text.replace(QUERY, "") : text;
}

/** Whether input from the terminal is only its answers to queries. */
export function isTerminalAnswer(data: string): boolean {
  return data.startsWith("\x1b") && ANSWER.test(data);
}
