// Markdown pieces that hold outside text literally, whatever backticks that text contains.

function longestBacktickRun(text: string): number {
  let longest = 0;
  for (const run of text.match(/`+/g) ?? []) longest = Math.max(longest, run.length);
  return longest;
}

/**
 * A fenced block holding `text`. The fence is longer than any run of backticks inside, so
 * captured output that contains a fence of its own cannot close the block early.
 */
export function fence(text: string, info = ""): string {
  const marks = "`".repeat(Math.max(3, longestBacktickRun(text) + 1));
  return `${marks}${info}\n${text}\n${marks}`;
}

/** Inline code holding `text` on one line; backticks inside get a longer delimiter. */
export function inlineCode(text: string): string {
  const line = text.replace(/[\r\n]+/g, " ");
  const marks = "`".repeat(longestBacktickRun(line) + 1);
  const pad = line.startsWith("`") || line.endsWith("`") ? " " : "";
  return `${marks}${pad}${line}${pad}${marks}`;
}
