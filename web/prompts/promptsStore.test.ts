// @vitest-environment happy-dom
import { beforeEach, describe, expect, it } from "vitest";

import { resetPersistWarningsForTests } from "../foundation/persist";
import { createPromptsStore, PROMPTS_KEY, tagsFromText } from "./promptsStore";

beforeEach(() => {
  localStorage.clear();
  resetPersistWarningsForTests();
});

const stored = () => JSON.parse(localStorage.getItem(PROMPTS_KEY) ?? "null");
const storeOver = (value: unknown) => {
  localStorage.setItem(PROMPTS_KEY, JSON.stringify(value));
  return createPromptsStore();
};

describe("prompts store", () => {
  it("saves the whole array after adding, editing and deleting", () => {
    const s = createPromptsStore(() => 1_700_000_000_000).getState();
    const first = s.addPrompt({ title: "  Review  ", content: "Review the diff.\nBe strict. ", tags: ["a", " b ", "a", ""] })!;
    const second = s.addPrompt({ title: "Plan", content: "Plan first.", tags: [] })!;
    expect(stored()).toEqual([
      {
        id: expect.stringMatching(/^prompt-loyw3v28-\d+$/),
        title: "Review",
        content: "Review the diff.\nBe strict. ",
        tags: ["a", "b"],
        createdAt: 1_700_000_000_000,
      },
      expect.objectContaining({ id: second.id, title: "Plan" }),
    ]);

    s.updatePrompt(first.id, { title: " Strict review ", tags: ["x", "x"] });
    expect(stored()[0]).toMatchObject({ id: first.id, title: "Strict review", content: "Review the diff.\nBe strict. ", tags: ["x"] });
    s.deletePrompt(first.id);
    expect(stored().map((p: { id: string }) => p.id)).toEqual([second.id]);
  });

  it.each([
    ["a blank title", { title: "  ", content: "x", tags: [] }],
    ["a blank body", { title: "t", content: " \n ", tags: [] }],
  ])("refuses %s and keeps an edit from blanking a prompt", (_what, draft) => {
    const s = createPromptsStore().getState();
    expect(s.addPrompt(draft)).toBeNull();
    const kept = s.addPrompt({ title: "t", content: "c", tags: [] })!;
    s.updatePrompt(kept.id, { title: draft.title, content: draft.content });
    expect(stored()).toEqual([kept]);
  });

  it("splits a tags field at commas into distinct trimmed tags in entry order", () => {
    expect(tagsFromText("a, b, a, , c")).toEqual(["a", "b", "c"]);
    expect(tagsFromText(" ")).toEqual([]);
  });

  it.each([
    ["an object", { prompts: [] }],
    ["a string", "prompts"],
  ])("ignores a stored value that is %s", (_what, value) => {
    expect(storeOver(value).getState().prompts).toEqual([]);
  });

  it("loads stored prompts, dropping damaged and repeated entries", () => {
    const good = { id: "prompt-1", title: "Good", content: "body", tags: ["t", 3, "t"], createdAt: 5 };
    const s = storeOver([good, { id: "prompt-2", title: " ", content: "x" }, { ...good, title: "Again" }, null]).getState();
    expect(s.prompts).toEqual([{ ...good, tags: ["t"] }]);
  });
});
