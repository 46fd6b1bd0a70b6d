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

const newest = (messages: MailMessage[]) => messages.slice(-MAX_MESSAGES);

/** The stored record; entries that are not objects with a string id are dropped. */
export function mailFromStored(value: unknown): StoredMail | null {
  if (typeof value !== "object" || value === null || Array.isArray(value)) return null;
  const { messages, paused } = value as Record<string, unknown>;
  const kept = Array.isArray(messages)
    ? messages.filter(
        (m): m is MailMessage =>
          typeof m === "object" && m !== null && !Array.isArray(m) && typeof m.id === "string",
      )
    : [];
  return { messages: newest(kept), paused: paused === true };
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
