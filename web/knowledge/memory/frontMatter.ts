// The small front matter a memory note may start with: "name: value" lines between two
// "---" lines. It is read leniently, since agents and people write these files by hand: a
// damaged block never fails a note, it only gives fewer members.

export type FrontMatterValue = string | string[];

export interface ParsedNote {
  /** Members by name; a later line with the same name wins. */
  members: Map<string, FrontMatterValue>;
  body: string;
}

const FENCE = "---";

/** `value` without one pair of equal quotes around it. */
export function unquote(value: string): string {
  if (value.length >= 2) {
    const first = value[0];
    if ((first === '"' || first === "'") && value[value.length - 1] === first) return value.slice(1, -1);
  }
  return value;
}

function parseValue(name: string, raw: string): FrontMatterValue {
  const value = unquote(raw.trim());
  if (name !== "tags" || !value.startsWith("[") || !value.endsWith("]")) return value;
  return value
    .slice(1, -1)
    .split(",")
    .map((item) => unquote(item.trim()))
    .filter((item) => item !== "");
}

/** Drops the blank lines right after the closing fence, keeping the first line's indent. */
function stripLeadingBlankLines(text: string): string {
  const blank = /^\s*/.exec(text)?.[0] ?? "";
  const lastBreak = blank.lastIndexOf("\n");
  return lastBreak < 0 ? text : text.slice(lastBreak + 1);
}

export function parseFrontMatter(text: string): ParsedNote {
  const members = new Map<string, FrontMatterValue>();
  if (!text.startsWith(FENCE)) return { members, body: text };
  const close = text.indexOf(`\n${FENCE}`, FENCE.length);
  if (close < 0) return { members, body: text };

  for (const line of text.slice(FENCE.length, close).split("\n")) {
    const colon = line.indexOf(":");
    if (colon < 0) continue;
    const name = line.slice(0, colon).trim();
    members.set(name, parseValue(name, line.slice(colon + 1)));
  }
  return { members, body: stripLeadingBlankLines(text.slice(close + 1 + FENCE.length)) };
}
