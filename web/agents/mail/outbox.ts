// Reading a note an agent left in its outbox: "to:" and a handle, optional headers such as
// "from:", then the body. Handles are compared in lower case.

export interface OutboxNote {
  to: string;
  from?: string;
  body: string;
}

const HANDLE = "[A-Za-z0-9][A-Za-z0-9-]*";
const TO_LINE = new RegExp(`^\\s*to:\\s*(${HANDLE})\\s*$`, "i");
const HEADER = /^\s*([A-Za-z][A-Za-z_-]*):(.*)$/;
const FROM_VALUE = new RegExp(`^\\s*(${HANDLE})\\s*$`);
const INBOX_NAME = new RegExp(`^\\d+-(${HANDLE})-to-(${HANDLE})\\.md$`, "i");

export function isOutboxFileName(name: string): boolean {
  return /\.md$/i.test(name);
}

/** The note in an outbox file's text, or null when it has no "to:" line or no body. */
export function parseOutbox(text: string): OutboxNote | null {
  const lines = text.split(/\r?\n/);
  let i = 0;
  while (i < lines.length && (lines[i]!.trim() === "" || lines[i]!.trimStart().startsWith("#"))) i += 1;
  const to = TO_LINE.exec(lines[i] ?? "");
  if (!to) return null;
  const note: OutboxNote = { to: to[1]!.toLowerCase(), body: "" };
  for (i += 1; i < lines.length; i += 1) {
    const line = lines[i]!;
    if (line.trim() === "") continue;
    const header = HEADER.exec(line);
    if (!header || header[1]!.toLowerCase() === "to") break;
    if (header[1]!.toLowerCase() === "from") {
      const from = FROM_VALUE.exec(header[2]!);
      if (from) note.from = from[1]!.toLowerCase();
    }
  }
  note.body = lines.slice(i).join("\n").trim();
  return note.body === "" ? null : note;
}

/** Sender and recipient named by an inbox-style file name ("<ms>-<from>-to-<to>.md"). */
export function parseInboxName(name: string): { from: string; to: string } | null {
  const match = INBOX_NAME.exec(name);
  return match ? { from: match[1]!.toLowerCase(), to: match[2]!.toLowerCase() } : null;
}

/** The note of an outbox file: its text, else its name with the whole text; null to drop it. */
export function readOutboxNote(text: string, fileName: string): OutboxNote | null {
  const parsed = parseOutbox(text);
  if (parsed) return parsed;
  const named = parseInboxName(fileName);
  if (!named || text.trim() === "") return null;
  return { to: named.to, from: named.from, body: text.trim() };
}
