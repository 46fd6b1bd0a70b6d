import { expect, it } from "vitest";

import { readOutboxNote } from "./outbox";

it.each([
  ["plain", "to: claude-2\n\nHello there\n", "a.md", { to: "claude-2", body: "Hello there" }],
  ["headers, comments and case", "\n# Reply\nTo:  Claude-2 \nfrom: CODEX-1\n\nsubject: hi\nLine one\n\nLine two\n",
    "reply.md", { to: "claude-2", from: "codex-1", body: "Line one\n\nLine two" }],
  ["to you", "to: You\nDone.", "x.md", { to: "you", body: "Done." }],
  ["a second to: starts the body", "to: a-1\nto: b-2\n", "x.md", { to: "a-1", body: "to: b-2" }],
  ["CRLF lines", "to: a-1\r\nfrom: b-1\r\n\r\nHi\r\n", "x.md", { to: "a-1", from: "b-1", body: "Hi" }],
  ["no body", "to: claude-2\nfrom: codex-1\n\n", "x.md", null],
  ["a bad handle", "to: -claude\nHi", "x.md", null],
  ["text before to:", "Hello\nto: claude-2\nHi", "x.md", null],
  ["no to:, inbox-style name", "Please look at the tests.\n", "1700-Codex-1-to-claude-2.md",
    { to: "claude-2", from: "codex-1", body: "Please look at the tests." }],
  ["no to:, inbox-style name, blank text", "  \n", "1700-codex-1-to-claude-2.md", null],
  ["no to:, other name", "Please look.", "notes.md", null],
])("reads an outbox file with %s", (_case, text, name, note) => {
  expect(readOutboxNote(text, name)).toEqual(note);
});
