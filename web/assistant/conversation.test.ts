// @vitest-environment happy-dom
import { beforeEach, describe, expect, it } from "vitest";

import { makeBlock } from "../workspace/blocks/testBlocks";
import { CONTEXT_HEADING, contextText, transcriptOf } from "./context";
import { historyWith, type ChatMessage } from "./history";
import { DEFAULT_MODEL_ID, MODEL_KEY, MODELS, loadChosenModelId, modelById, saveChosenModelId } from "./models";
import { buildPayload } from "./payload";

const user = (content: string): ChatMessage => ({ role: "user", content });
const assistant = (content: string): ChatMessage => ({ role: "assistant", content });

describe("models", () => {
  beforeEach(() => localStorage.clear());

  it.each([
    ["a known id", "gpt-4o-mini", "GPT-4o mini"],
    ["the house model", "osric", "Osric 27B (free)"],
    ["an unknown id", "gpt-2", "Claude Sonnet 4.6"],
    ["nothing", null, "Claude Sonnet 4.6"],
  ])("%s selects its row", (_, id, label) => {
    expect(modelById(id).label).toBe(label);
  });

  it("keeps the choice as a plain string and starts at the default", () => {
    expect(loadChosenModelId()).toBe(DEFAULT_MODEL_ID);
    saveChosenModelId("deepseek/deepseek-r1");
    expect(localStorage.getItem(MODEL_KEY)).toBe("deepseek/deepseek-r1");
    expect(loadChosenModelId()).toBe("deepseek/deepseek-r1");
    expect(MODELS.map((row) => row.id).slice(0, 2)).toEqual(["osric", "claude-fable-5-1"]);
  });
});

describe("context text", () => {
  it("writes the blocks as a transcript cut to its last 12 000 characters", () => {
    const blocks = [
      makeBlock({ command: "make test", output: "ok 3 tests\n" }),
      makeBlock({ command: "git status", output: "clean" }),
    ];
    expect(transcriptOf(blocks)).toBe("$ make test\nok 3 tests\n\n\n$ git status\nclean");
    const long = transcriptOf([makeBlock({ command: "cat big", output: "y".repeat(20_000) + "END" })]);
    expect(long).toHaveLength(12_000);
    expect(long.endsWith("END")).toBe(true);
  });

  it.each([
    ["no output", undefined, ""],
    ["empty output", "", ""],
    ["plain output", "$ ls\na b", `${CONTEXT_HEADING}\n\`\`\`\n$ ls\na b\n\`\`\``],
    ["a run of five backticks", "x ````` y `` z", CONTEXT_HEADING + "\n``````\nx ````` y `` z\n``````"],
  ])("%s", (_, terminalOutput, expected) => {
    expect(contextText({ terminalOutput })).toBe(expected);
  });

  it("sends the last 8 000 characters of long output", () => {
    const output = "a".repeat(12_000) + "b".repeat(8_000);
    const text = contextText({ terminalOutput: output });
    expect(text).toBe(`${CONTEXT_HEADING}\n\`\`\`\n${"b".repeat(8_000)}\n\`\`\``);
  });
});

describe("history", () => {
  it.each<[string, ChatMessage[], ChatMessage[]]>([
    ["a first message", [], [user("new")]],
    [
      "alternating turns",
      [user("q1"), assistant("a1")],
      [user("q1"), assistant("a1"), user("new")],
    ],
    [
      "a user message whose reply failed",
      [user("q1"), assistant("a1"), user("q2")],
      [user("q1"), assistant("a1"), user("q2\nnew")],
    ],
    ["leading replies", [assistant("hello"), assistant("again"), user("q1")], [user("q1\nnew")]],
  ])("%s", (_, earlier, expected) => {
    expect(historyWith(earlier, "new")).toEqual(expected);
  });

  it("keeps the last 40 turns, starting at the first user turn among them", () => {
    const earlier = Array.from({ length: 42 }, (_, i) => (i % 2 === 1 ? user(`q${i}`) : assistant(`a${i}`)));
    const history = historyWith(earlier, "new");
    // The last 40 begin with a reply (a2), which is dropped.
    expect(history[0]).toEqual(user("q3"));
    expect(history).toHaveLength(39);
    expect(history[38]).toEqual(user("q41\nnew"));
  });
});

describe("payload", () => {
  const history = [user("why?"), assistant("because"), user("how?")];
  const system = { role: "system", content: "CTX" };

  it.each([
    ["anthropic", "CTX", { model: "m", max_tokens: 16_000, system: "CTX", messages: history }],
    ["anthropic", "", { model: "m", max_tokens: 16_000, system: "", messages: history }],
    ["osric", "CTX", { model: "m", stream: true, tarsel_tools: true, messages: [system, ...history] }],
    ["osric", "", { model: "m", stream: true, tarsel_tools: true, messages: history }],
    ["openai", "CTX", { model: "m", max_tokens: 2048, messages: [system, ...history] }],
    ["google", "", { model: "m", max_tokens: 2048, messages: history }],
    ["groq", "CTX", { model: "m", max_tokens: 2048, messages: [system, ...history] }],
    ["openrouter", "CTX", { model: "m", max_tokens: 2048, messages: [system, ...history] }],
  ] as const)("%s with context %j", (provider, context, expected) => {
    expect(buildPayload(provider, "m", context, history)).toEqual(expected);
  });
});
