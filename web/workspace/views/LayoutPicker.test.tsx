// @vitest-environment happy-dom
import { cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";

import { LAYOUTS } from "../layouts";
import type { LayoutId, Pane } from "../records";
import { agent, ids, pane, tab } from "../testFixtures";
import { LayoutPicker } from "./LayoutPicker";
import { answerConfirm, openWorkspace, store } from "./viewsFixtures";

const sixPanes = (): Pane[] => [
  pane("p1"), pane("p2"), agent("a3"), pane("p4"), agent("a5"), agent("a6"),
];

afterEach(cleanup);

describe("LayoutPicker", () => {
  it("offers the nine layouts as miniature grids, the current one marked", () => {
    openWorkspace([tab("six", sixPanes())]);
    render(<LayoutPicker />);
    const button = screen.getByRole("button", { name: "Six" });
    expect(button.title).toBe("Change layout");
    fireEvent.click(button);

    const options = within(screen.getByRole("dialog", { name: "Layouts" })).getAllByRole("button");
    expect(options.map((o) => o.textContent)).toEqual(LAYOUTS.map((l) => l.label));
    expect(options.map((o) => o.querySelectorAll(".hv-layout-mini-cell").length))
      .toEqual(LAYOUTS.map((l) => l.panes));
    expect(options.filter((o) => o.getAttribute("aria-pressed") === "true")
      .map((o) => o.textContent)).toEqual(["Six"]);
  });

  const question = (n: string, their: string) =>
    `This layout has fewer panes. ${n} would be closed and ${their} output discarded. Continue?`;
  const agentInFifth = [pane("p1"), pane("p2"), agent("a3"), pane("p4"), agent("a5"), pane("p6")];

  it.each<[string, Pane[], LayoutId, boolean, string | null, LayoutId, number]>([
    ["growing never asks", sixPanes(), "sixteen", false, null, "sixteen", 16],
    ["cutting plain panes never asks", sixPanes().slice(0, 4).concat(pane("p5"), pane("p6")),
      "quad", false, null, "quad", 4],
    ["cutting two agents asks; a refusal changes nothing", sixPanes(), "quad", false,
      question("2 agents", "their"), "six", 6],
    ["cutting one agent asks in the singular", agentInFifth, "quad", true,
      question("1 agent", "its"), "quad", 4],
    ["cutting three agents, confirmed", sixPanes(), "split", true,
      question("3 agents", "their"), "split", 2],
  ])("%s", (_case, panes, target, answer, asked, layoutId, paneCount) => {
    openWorkspace([tab("six", panes)]);
    const confirm = answerConfirm(answer);
    render(<LayoutPicker />);
    fireEvent.click(screen.getByRole("button", { name: "Six" }));
    const popover = screen.getByRole("dialog", { name: "Layouts" });
    const label = LAYOUTS.find((l) => l.id === target)?.label ?? "";
    fireEvent.click(within(popover).getByRole("button", { name: label }));

    if (asked === null) expect(confirm).not.toHaveBeenCalled();
    else expect(confirm).toHaveBeenCalledWith(asked);
    const after = store().activeTab();
    expect([after.layoutId, after.panes.length]).toEqual([layoutId, paneCount]);
    expect(ids(after.panes).slice(0, Math.min(6, paneCount)))
      .toEqual(ids(panes).slice(0, Math.min(6, paneCount)));
    expect(screen.queryByRole("dialog")).toBeNull();
  });
});
