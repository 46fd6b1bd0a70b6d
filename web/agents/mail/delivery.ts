// Sending and delivering notes: the inbox file in the recipient's folder, then a pointer line
// typed into its terminal while its agent sits at its prompt. The loop guard and the pause
// keep agents from trading notes without the user.
import { makeId } from "../../foundation/ids";
import { isSafeTypedLine, type SavedFile } from "../../workspace/terminal/workFolder";
import type { MailAgent } from "./mailAgents";
import { USER, type MailMessage, type MailStatus, type MailStore } from "./mailStore";
import { INBOX_FOLDER, inboxFileName, inboxText, pointerLine, threadKey, windowMinutes } from "./mailText";
import { readOutboxNote } from "./outbox";

export interface LoopGuard {
  cap: number;
  windowMs: number;
}

export const DEFAULT_GUARD: LoopGuard = { cap: 6, windowMs: 600_000 };

export interface MailDeps {
  agents(): readonly MailAgent[];
  /** Saves a file under the folder's `.tarsel` (or the home folder's). */
  write(name: string, text: string, folder: string): Promise<SavedFile>;
  /** Types text into a mounted pane; false when it is not mounted. */
  inject(paneId: string, text: string): boolean;
  /** Presses Enter in the pane a moment later. */
  submit(paneId: string): void;
  now(): number;
  notify(title: string, body: string): void;
  guard: LoopGuard;
}

export interface Outgoing {
  from: string;
  to: string;
  body: string;
}

// Characters a shell gives meaning to. The pointer line never needs them; a path or handle
// that brought one in must not reach a terminal where a shell might read it.
const SHELL_SPECIAL = /[`$;|&<>(){}\\'!]/;

/** Whether text from files or other agents may be typed into a terminal and submitted. */
export function isSafeToType(line: string): boolean {
  if (!isSafeTypedLine(line) || SHELL_SPECIAL.test(line)) return false;
  // Unbalanced quotes would leave a shell waiting for the rest of a command.
  return (line.match(/"/g)?.length ?? 0) % 2 === 0;
}

const isAgentMail = (m: Pick<MailMessage, "from" | "to">) => m.from !== USER && m.to !== USER;

function setStatus(store: MailStore, m: MailMessage, status: MailStatus, note?: string): MailMessage {
  const patch: Partial<MailMessage> = { status, note };
  store.getState().update(m.id, patch);
  const changed = { ...m, status };
  if (note === undefined) delete changed.note;
  else changed.note = note;
  return changed;
}

/** Delivered agent notes between the two handles, either way, within the guard's window. */
export function guardCount(messages: readonly MailMessage[], a: string, b: string, deps: Pick<MailDeps, "now" | "guard">): number {
  const since = deps.now() - deps.guard.windowMs;
  return messages.filter(
    (m) =>
      m.status === "delivered" &&
      isAgentMail(m) &&
      m.at >= since &&
      ((m.from === a && m.to === b) || (m.from === b && m.to === a)),
  ).length;
}

const notLiveNote = (handle: string) =>
  `${handle} is not in an agent session right now. Delivered when it is.`;

/** Types the pointer line and presses Enter; null when that was done, else why not. */
function typePointer(deps: MailDeps, m: MailMessage, agent: MailAgent, pointerPath: string): string | null {
  const line = pointerLine(m, pointerPath);
  if (!isSafeToType(line)) return "The pointer line failed the safety check";
  if (!deps.inject(agent.paneId, line)) return `${agent.handle}'s pane is not mounted`;
  deps.submit(agent.paneId);
  return null;
}

export function deliver(
  store: MailStore,
  deps: MailDeps,
  m: MailMessage,
  agent: MailAgent,
  pointerPath: string,
): MailMessage {
  if (isAgentMail(m)) {
    if (store.getState().paused) return setStatus(store, m, "paused", "Agent mail is paused");
    const { cap, windowMs } = deps.guard;
    if (guardCount(store.getState().messages, m.from, m.to, deps) >= cap) {
      deps.notify(
        `${m.from} and ${m.to} are going back and forth`,
        `${cap} notes in ${windowMinutes(windowMs)} minutes. Open Mail to let them continue.`,
      );
      return setStatus(store, m, "paused", `${m.from} and ${m.to} traded ${cap} notes, waiting for you`);
    }
  }
  if (!agent.live) return setStatus(store, m, "held", notLiveNote(agent.handle));
  const failure = typePointer(deps, m, agent, pointerPath);
  return failure ? setStatus(store, m, "held", failure) : setStatus(store, m, "delivered");
}

const firstLine = (text: string) => (text.split("\n")[0] ?? "").slice(0, 140);

export async function send(store: MailStore, deps: MailDeps, { from, to, body }: Outgoing): Promise<MailMessage> {
  const at = deps.now();
  const m: MailMessage = { id: makeId("mail", at), at, from, to, body, status: "held" };
  if (to === USER) {
    const delivered = { ...m, status: "delivered" as const };
    store.getState().record(delivered);
    deps.notify(`Mail from ${from}`, firstLine(body));
    return delivered;
  }
  const agent = deps.agents().find((a) => a.handle === to);
  if (!agent) {
    const unroutable = { ...m, status: "unroutable" as const, note: `No agent is called ${to}` };
    store.getState().record(unroutable);
    return unroutable;
  }
  const name = inboxFileName(m);
  let saved: SavedFile;
  try {
    saved = await deps.write(`mail/inbox/${name}`, inboxText(m), agent.cwd);
  } catch (error) {
    const note = `Could not save the message: ${error instanceof Error ? error.message : String(error)}`;
    const unroutable = { ...m, status: "unroutable" as const, note };
    store.getState().record(unroutable);
    return unroutable;
  }
  const recorded = { ...m, path: saved.path };
  store.getState().record(recorded);
  // The agent at the moment of delivery: panes may have changed while the file was written.
  const current = deps.agents().find((a) => a.paneId === agent.paneId) ?? agent;
  return deliver(store, deps, recorded, current, saved.usedFallback ? saved.path : INBOX_FOLDER + name);
}

const slashed = (path: string) => path.replace(/\\/g, "/").replace(/\/+$/, "");

/** Relative to the recipient's folder when the file lies in its inbox, else the saved path. */
export function pointerPathFor(savedPath: string, cwd: string): string {
  const name = slashed(savedPath).split("/").pop() ?? "";
  return slashed(savedPath) === `${slashed(cwd)}/${INBOX_FOLDER}${name}` ? INBOX_FOLDER + name : savedPath;
}

/** Waiting messages with a saved file and a recipient that exists, and that recipient. */
function waiting(store: MailStore, deps: MailDeps, status: MailStatus, keep: (m: MailMessage) => boolean = () => true) {
  const agents = deps.agents();
  return store
    .getState()
    .messages.filter((m) => m.status === status && m.path !== undefined && keep(m))
    .flatMap((m) => {
      const agent = agents.find((a) => a.handle === m.to);
      return agent ? [{ m, agent }] : [];
    });
}

/** The message as stored now, when it still has the status it was picked with. */
function stillWith(store: MailStore, m: MailMessage, status: MailStatus): MailMessage | undefined {
  return store.getState().messages.find((current) => current.id === m.id && current.status === status);
}

export function retryHeld(store: MailStore, deps: MailDeps): void {
  for (const { m, agent } of waiting(store, deps, "held")) {
    const current = stillWith(store, m, "held");
    if (current) deliver(store, deps, current, agent, pointerPathFor(current.path!, agent.cwd));
  }
}

export function deliverPaused(store: MailStore, deps: MailDeps): void {
  for (const { m, agent } of waiting(store, deps, "paused")) {
    const current = stillWith(store, m, "paused");
    if (current) deliver(store, deps, current, agent, pointerPathFor(current.path!, agent.cwd));
  }
}

/** Delivers a thread's paused notes now, past the pause and the loop guard. */
export function releaseThread(store: MailStore, deps: MailDeps, key: string): void {
  for (const { m, agent } of waiting(store, deps, "paused", (m) => threadKey(m) === key)) {
    const current = stillWith(store, m, "paused");
    if (!current) continue;
    if (!agent.live) {
      setStatus(store, current, "held", notLiveNote(agent.handle));
    } else if (typePointer(deps, current, agent, pointerPathFor(current.path!, agent.cwd)) === null) {
      setStatus(store, current, "delivered");
    }
  }
}

export function setPausedAndDeliver(store: MailStore, deps: MailDeps, paused: boolean): void {
  store.getState().setPaused(paused);
  if (!paused) deliverPaused(store, deps);
}

/** Turns an outbox file of `folder` into a message; false when the file held none. */
export async function readOutbox(
  store: MailStore,
  deps: MailDeps,
  folder: string,
  text: string,
  fileName: string,
): Promise<boolean> {
  const note = readOutboxNote(text, fileName);
  if (!note) return false;
  // A file can never speak for the user: that would slip past the loop guard.
  const declared = note.from === USER ? undefined : note.from;
  const here = deps.agents().filter((a) => slashed(a.cwd) === slashed(folder));
  const sender = (here.find((a) => a.handle === declared) ?? here[0])?.handle ?? declared;
  if (!sender) return false;
  await send(store, deps, { from: sender, to: note.to, body: note.body });
  return true;
}
