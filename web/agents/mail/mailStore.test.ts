// @vitest-environment happy-dom
import { beforeEach, expect, it } from "vitest";

import { resetPersistWarningsForTests } from "../../foundation/persist";
import { createMailStore, MAIL_KEY, type MailMessage } from "./mailStore";

const message = (i: number): MailMessage => ({
  id: `mail-${i}`, at: i, from: "you", to: "claude-1", body: `note ${i}`, status: "delivered",
});

beforeEach(() => {
  localStorage.clear();
  resetPersistWarningsForTests();
});

it("loads the newest 500 messages, drops entries without a string id, and pauses only on true", () => {
  const stored = [...Array.from({ length: 502 }, (_, i) => message(i)), null, "x", { id: 7 }, [1]];
  localStorage.setItem(MAIL_KEY, JSON.stringify({ messages: stored, paused: "true" }));
  const store = createMailStore();
  const { messages, paused } = store.getState();
  expect(messages).toHaveLength(500);
  expect(messages[0]!.id).toBe("mail-2");
  expect(messages.at(-1)!.id).toBe("mail-501");
  expect(paused).toBe(false);

  // A kept entry with damaged fields still reads as a note the panel can show.
  localStorage.setItem(MAIL_KEY, JSON.stringify({ messages: [{ id: "mail-x", at: "soon", body: 3, status: "lost" }] }));
  expect(createMailStore().getState().messages).toEqual([
    { id: "mail-x", at: 0, from: "", to: "", body: "", status: "unroutable" }]);

  localStorage.setItem(MAIL_KEY, JSON.stringify({ messages: "none", paused: true }));
  expect(createMailStore().getState()).toMatchObject({ messages: [], paused: true });
});

it("starts empty from a damaged record and keeps a backup of it", () => {
  localStorage.setItem(MAIL_KEY, "{not json");
  expect(createMailStore().getState()).toMatchObject({ messages: [], paused: false });
  expect(localStorage.getItem(`${MAIL_KEY}.corrupt`)).toBe("{not json");
});

it("saves every change and drops the oldest past 500 on append", () => {
  localStorage.setItem(MAIL_KEY, JSON.stringify({ messages: Array.from({ length: 500 }, (_, i) => message(i)) }));
  const store = createMailStore();
  store.getState().record(message(500));
  store.getState().update("mail-500", { status: "held", note: "later" });
  store.getState().setPaused(true);
  const saved = JSON.parse(localStorage.getItem(MAIL_KEY)!) as { messages: MailMessage[]; paused: boolean };
  expect(saved.paused).toBe(true);
  expect(saved.messages).toHaveLength(500);
  expect(saved.messages[0]!.id).toBe("mail-1");
  expect(saved.messages.at(-1)).toMatchObject({ id: "mail-500", status: "held", note: "later" });
});
