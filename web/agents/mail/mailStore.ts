// Notes between the user and the agents in the panes, kept in local storage. Only the
// newest messages stay; every change is written back at once.
import { create, type StoreApi, type UseBoundStore } from "zustand";

import { loadPersisted, savePersisted, storageKey } from "../../foundation/persist";

export const MAIL_KEY = storageKey("mail");
export const MAX_MESSAGES = 500;
/** The user's own handle. */
export const USER = "you";

export type MailStatus = "held" | "delivered" | "unroutable" | "paused";

export interface MailMessage {
  id: string;
  at: number;
  from: string;
  to: string;
  body: string;
  status: MailStatus;
  /** Why the note is not delivered, shown to the user. */
  note?: string;
  /** Where its inbox file was saved. */
  path?: string;
}

export interface StoredMail {
  messages: MailMessage[];
  paused: boolean;
}

export interface MailState extends StoredMail {
  record(message: MailMessage): void;
  update(id: string, patch: Partial<MailMessage>): void;
  setPaused(paused: boolean): void;
}

export type MailStore = UseBoundStore<StoreApi<MailState>>;

const newest = <T>(messages: T[]) => messages.slice(-MAX_MESSAGES);

const STATUSES: readonly MailStatus[] = ["held", "delivered", "unroutable", "paused"];
const text = (value: unknown) => (typeof value === "string" ? value : "");

/** A kept entry with fields the panel can always show; a damaged field does not cost the note. */
function messageFrom(entry: Record<string, unknown>): MailMessage {
  const m: MailMessage = {
    id: entry.id as string,
    at: typeof entry.at === "number" && Number.isFinite(entry.at) ? entry.at : 0,
    from: text(entry.from),
    to: text(entry.to),
    body: text(entry.body),
    status: STATUSES.includes(entry.status as MailStatus) ? (entry.status as MailStatus) : "unroutable",
  };
  if (typeof entry.note === "string") m.note = entry.note;
  if (typeof entry.path === "string") m.path = entry.path;
  return m;
}

/** The stored record; entries that are not objects with a string id are dropped. */
export function mailFromStored(value: unknown): StoredMail | null {
  if (typeof value !== "object" || value === null || Array.isArray(value)) return null;
  const { messages, paused } = value as Record<string, unknown>;
  const kept = Array.isArray(messages)
    ? messages.filter(
        (m): m is Record<string, unknown> =>
          typeof m === "object" && m !== null && !Array.isArray(m) && typeof m.id === "string",
      )
    : [];
  return { messages: newest(kept).map(messageFrom), paused: paused === true };
}

export function createMailStore(): MailStore {
  const initial = loadPersisted(MAIL_KEY, mailFromStored, { messages: [], paused: false });
  return create<MailState>()((set, get) => {
    const save = () => {
      const { messages, paused } = get();
      savePersisted(MAIL_KEY, { messages, paused });
    };
    return {
      ...initial,
      record(message) {
        set({ messages: newest([...get().messages, message]) });
        save();
      },
      update(id, patch) {
        set({ messages: get().messages.map((m) => (m.id === id ? { ...m, ...patch } : m)) });
        save();
      },
      setPaused(paused) {
        set({ paused });
        save();
      },
    };
  });
}

export const useMailStore = createMailStore();
