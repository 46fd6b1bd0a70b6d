// The local web address a command announces (a dev server), for the browser pane.

const LOCAL_ADDRESS =
  /https?:\/\/(?:localhost|127\.0\.0\.1|0\.0\.0\.0)(?::\d{1,5})?(?:\/[^\s"'<>)\]]*)?/gi;

/** The last local address in `text`, with 0.0.0.0 given as localhost; null when none. */
export function findLocalAddress(text: string): string | null {
  // Every address has "://"; a plain search rules most chunks out at once.
  if (!text.includes("://")) return null;
  let last: string | null = null;
  for (const match of text.matchAll(LOCAL_ADDRESS)) last = match[0];
  return last === null ? null : last.replace(/\/\/0\.0\.0\.0/i, "//localhost");
}
