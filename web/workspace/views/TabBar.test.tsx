// @vitest-environment happy-dom
import { cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";

import { setPaneBlocks } from "../paneBlocks";
import { agent, pane, tab } from "../testFixtures";
import { TabBar } from "./TabBar";
import { answerConfirm, block, openWorkspace, store, working } from "./viewsFixtures";

const tabs = () => [
  tab("quad", [agent("a1"), agent("a2"), agent("a3"), pane("t1")], { id: "tab-1", title: "api" }),
  tab("single", [pane("t2")], { id: "tab-2", title: "web" }),
];

const tabButton = (name: string) => screen.getByRole("tab", { name });
const dotOf = (name: string) => tabButton(name).querySelector(".hv-tab-dot");

afterEach(cleanup);

describe("TabBar", () => {
  it("shows each tab's status, working agents and panes, and switches on click", () => {
    openWorkspace(tabs());
    working("a1", "a2");
    setPaneBlocks("a3", [block({ exitCode: 1 })]);
    render(<TabBar />);

    const api = tabButton("api");
    expect(api.getAttribute("aria-selected")).toBe("true");
    expect(dotOf("api")?.getAttribute("data-status")).toBe("alert");
    expect(within(api).getByTitle("2 agents working").textContent).toBe("2");
    expect(within(api).getByTitle("4 panes").textContent).toBe("4");
    expect(dotOf("web")?.getAttribute("data-status")).toBe("idle");
    expect(within(tabButton("web")).queryByTitle(/working/)).toBeNull();

    fireEvent.click(tabButton("web"));
    expect(store().activeTabId).toBe("tab-2");
    expect(tabButton("web").getAttribute("aria-selected")).toBe("true");

    fireEvent.click(screen.getByRole("button", { name: "New tab" }));
    expect(store().tabs).toHaveLength(3);
    expect(store().view).toBe("home");
  });

  it.each<[string, string, string]>([
    ["Enter commits trimmed text", "  backend  {Enter}", "backend"],
    ["leaving the field commits", "backend{blur}", "backend"],
    ["a blank title keeps the old one", "   {Enter}", "api"],
    ["Escape cancels", "backend{Escape}", "api"],
  ])("rename: %s", (_case, typed, expected) => {
    openWorkspace(tabs());
    render(<TabBar />);
    fireEvent.doubleClick(tabButton("api"));
    const field = screen.getByRole("textbox", { name: "Tab title" });
    const [text, end] = typed.split("{") as [string, string];
    fireEvent.change(field, { target: { value: text } });
    if (end === "blur}") fireEvent.blur(field);
    else fireEvent.keyDown(field, { key: end.slice(0, -1) });

    expect(screen.queryByRole("textbox")).toBeNull();
    expect(store().tabs[0]?.title).toBe(expected);
    expect(tabButton(expected)).toBeTruthy();
  });

  it.each<[string, string[], boolean, string | null, boolean]>([
    ["no agent works: closes without asking", [], false, null, false],
    ["one agent works, confirmed", ["a1"], true,
      "1 agent is still running in this tab. Closing it stops it and discards the output. " +
      "Close anyway?", false],
    ["two agents work, refused", ["a1", "a3"], false,
      "2 agents are still running in this tab. Closing it stops them and discards the output. " +
      "Close anyway?", true],
    ["only a plain terminal works", ["t1"], false, null, false],
  ])("close: %s", (_case, busy, answer, question, kept) => {
    openWorkspace(tabs());
    working(...busy);
    const confirm = answerConfirm(answer);
    render(<TabBar />);
    const [closeApi] = screen.getAllByRole("button", { name: "Close tab" });
    fireEvent.click(closeApi as HTMLElement);

    if (question === null) expect(confirm).not.toHaveBeenCalled();
    else expect(confirm).toHaveBeenCalledWith(question);
    expect(store().tabs.map((t) => t.id)).toEqual(kept ? ["tab-1", "tab-2"] : ["tab-2"]);
  });
});
