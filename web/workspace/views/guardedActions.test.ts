// @vitest-environment happy-dom
import { describe, expect, it } from "vitest";

import { agent, pane, tab } from "../testFixtures";
import { goHomeAsking } from "./guardedActions";
import { answerConfirm, openWorkspace, store, working } from "./viewsFixtures";

describe("goHomeAsking", () => {
  const question = (n: string, them: string) =>
    `${n} still running. Going home closes the workspace, stops ${them} and discards the ` +
    "output. Close anyway?";

  it.each<[string, string[], boolean, string | null, boolean]>([
    ["nothing works: home at once", [], false, null, true],
    ["a plain terminal works: home at once", ["t1"], false, null, true],
    ["agents in two tabs work, refused", ["a1", "b1"], false,
      question("2 agents are", "them"), false],
    ["an agent in another tab works, confirmed", ["b1"], true, question("1 agent is", "it"), true],
  ])("%s", (_case, busy, answer, asked, wentHome) => {
    openWorkspace([
      tab("split", [agent("a1"), pane("t1")], { id: "tab-a" }),
      tab("single", [agent("b1")], { id: "tab-b" }),
    ]);
    working(...busy);
    const confirm = answerConfirm(answer);

    expect(goHomeAsking()).toBe(wentHome);
    if (asked === null) expect(confirm).not.toHaveBeenCalled();
    else expect(confirm).toHaveBeenCalledWith(asked);
    const kept = store().tabs.some((t) => t.id === "tab-a" || t.id === "tab-b");
    expect([store().view, store().workspaceLive, kept]).toEqual(
      wentHome ? ["home", false, false] : ["workspace", true, true],
    );
  });
});
