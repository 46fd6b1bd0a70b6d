// The texts mail is made of: inbox file names and contents, the pointer line typed into a
// recipient's terminal, threads and relative times.
import { USER, type MailMessage } from "./mailStore";

export const INBOX_FOLDER = ".tarsel/mail/inbox/";
export const OUTBOX_FOLDER = ".tarsel/mail/outbox";

const senderName = (from: string) => (from === USER ? "the user" : from);

export function inboxFileName(m: Pick<MailMessage, "at" | "from" | "to">): string {
  return `${m.at}-${m.from}-to-${m.to}.md`;
}

export function inboxText(m: Pick<MailMessage, "at" | "from" | "to" | "body">): string {
  return [
    `# Message from ${senderName(m.from)}`,
    "",
    `to: ${m.to}`,
    `from: ${m.from}`,
    `sent: ${new Date(m.at).toISOString()}`,
    `reply: write a file into .tarsel/mail/outbox/ with first line "to: ${m.from}" and second line "from: ${m.to}"`,
    "",
    m.body.trim(),
    "",
  ].join("\n");
}

export function pointerLine(m: Pick<MailMessage, "from" | "to">, pointerPath: string): string {
  const reply =
    m.from === USER
      ? `To reply, write .tarsel/mail/outbox/reply.md with first line "to: ${m.from}".`
      : `To reply, write .tarsel/mail/outbox/reply.md with first line "to: ${m.from}" and second line "from: ${m.to}".`;
  return `Mail from ${senderName(m.from)}: read ${pointerPath} and act on it. ${reply}`;
}

/** The two handles of a message, sorted and joined: the same for both directions. */
export function threadKey(m: Pick<MailMessage, "from" | "to">): string {
  return [m.from, m.to].sort().join("|");
}

export function relativeTime(at: number, now: number): string {
  const seconds = Math.max(0, now - at) / 1000;
  if (seconds < 45) return "just now";
  const minutes = seconds / 60;
  if (minutes < 60) return `${Math.round(minutes)}m`;
  const hours = minutes / 60;
  if (hours < 24) return `${Math.round(hours)}h`;
  return `${Math.round(hours / 24)}d`;
}

/** Minutes of a window in whole minutes, to the nearest. */
export const windowMinutes = (windowMs: number) => Math.round(windowMs / 60000);
