// @vitest-environment happy-dom
import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi, type Mock } from "vitest";

import { open } from "../foundation/dialog";
import { WizardView } from "../frame/WizardView";
import type { LayoutPreset, RecentWorkspace } from "../workspace/records";
import { useWorkspaceStore, type WorkspaceState } from "../workspace/workspaceStore";

vi.mock("../foundation/dialog", () => ({ open: vi.fn() }));

const openDialog = vi.mocked(open);

const recent: RecentWorkspace = {
  folder: "/src/api",
  layoutId: "six",
  mode: "space",
  agentCount: 2,
  agents: [
    { name: "Claude Code", cliCommand: "claude" },
    { name: "Codex", cliCommand: "codex" },
  ],
  openedAt: 7,
  projectId: "prj-1",
  projectName: "API",
};

const pair: LayoutPreset = {
  id: "preset-1",
  name: "Pair",
  layoutId: "split",
  mode: "space",
  agents: [{ name: "Reviewer", cliCommand: "agy" }],
};

let launchWorkspace: Mock<WorkspaceState["launchWorkspace"]>;
let savePreset: Mock<WorkspaceState["savePreset"]>;
let deletePreset: Mock<WorkspaceState["deletePreset"]>;

beforeEach(() => {
  launchWorkspace = vi.fn<WorkspaceState["launchWorkspace"]>();
  savePreset = vi.fn<WorkspaceState["savePreset"]>(() => "preset-2");
  deletePreset = vi.fn<WorkspaceState["deletePreset"]>();
  openDialog.mockReset();
  useWorkspaceStore.setState({
    view: "wizard",
    workspaceLive: false,
    recents: [],
    presets: [],
    launchWorkspace,
    savePreset,
    deletePreset,
  });
});

afterEach(cleanup);

const click = (name: string | RegExp) => fireEvent.click(screen.getByRole("button", { name }));
const card = (n: number) => within(screen.getByRole("region", { name: `Pane ${n}` }));
const type = (field: HTMLElement, value: string) => fireEvent.change(field, { target: { value } });
const pressed = (name: string) =>
  screen.getByRole("button", { name }).getAttribute("aria-pressed");

async function chooseFolder(picked: () => Promise<string | null>): Promise<void> {
  const result = picked();
  openDialog.mockReturnValueOnce(result as ReturnType<typeof open>);
  await act(async () => {
    click(/Choose a folder…|\//);
    await result.catch(() => undefined);
  });
}

describe("WizardView", () => {
  it("sets up four panes with agents across both steps and launches them", async () => {
    render(<WizardView />);
    expect(screen.getByRole("listitem", { current: "step" }).textContent).toBe("1Layout");
    await chooseFolder(() => Promise.resolve("/src/app"));
    expect(openDialog).toHaveBeenCalledWith({ directory: true, multiple: false });
    expect(screen.getByRole("button", { name: "/src/app" })).toBeTruthy();
    click("4 terminals · 2×2");
    expect(pressed("4 terminals · 2×2")).toBe("true");
    click("Next: Add AI agents");

    expect(screen.getByRole("listitem", { current: "step" }).textContent).toBe("2Agents");
    expect(screen.getByText(/on launch in "\/src\/app"\. Leave blank/)).toBeTruthy();
    expect(screen.getAllByRole("region")).toHaveLength(4);
    fireEvent.click(card(1).getByRole("button", { name: "claude" }));
    expect(card(1).getByPlaceholderText<HTMLInputElement>("Agent name (e.g. Claude Code)").value)
      .toBe("Claude Code");
    expect(card(1).getByRole("button", { name: "claude" }).getAttribute("aria-pressed"))
      .toBe("true");
    type(card(2).getByPlaceholderText("CLI command (e.g. claude)"), "codex --full-auto");
    type(card(2).getByPlaceholderText("Initial prompt / task (optional)"), "fix the build");

    click("Back");
    click("Next: Add AI agents");
    expect(card(2).getByPlaceholderText<HTMLInputElement>("CLI command (e.g. claude)").value)
      .toBe("codex --full-auto");
    click("Launch workspace");

    expect(launchWorkspace).toHaveBeenCalledExactlyOnceWith({
      folder: "/src/app",
      layoutId: "quad",
      mode: "space",
      agents: [
        { name: "Claude Code", cliCommand: "claude" },
        { name: "", cliCommand: "codex --full-auto", initialPrompt: "fix the build" },
        { name: "", cliCommand: "" },
        { name: "", cliCommand: "" },
      ],
    });
  });

  it.each([
    ["a cancelled picker", () => Promise.resolve(null)],
    ["a failing picker", () => Promise.reject(new Error("no dialog plugin"))],
  ])("opens without AI, folder untouched after %s", async (_, result) => {
    render(<WizardView />);
    await chooseFolder(result);
    click("2 terminals · 2×1");
    click("Open Without AI");
    expect(launchWorkspace).toHaveBeenCalledExactlyOnceWith({ layoutId: "split", mode: "space" });
  });

  it("starts from a recent with its project and agents, and from a preset keeping the folder",
    async () => {
      useWorkspaceStore.setState({ recents: [recent, { ...recent, agentCount: 0 }] });
      useWorkspaceStore.setState({ presets: [pair] });
      render(<WizardView />);
      const recents = within(screen.getByRole("region", { name: "Recent" }));
      expect(recents.getAllByRole("button").map((b) => b.textContent)).toEqual([
        "/src/api2 agents",
        "/src/api",
      ]);

      fireEvent.click(recents.getAllByRole("button")[0] as HTMLElement);
      expect(pressed("6 terminals · 3×2")).toBe("true");
      click("Open Without AI");
      expect(launchWorkspace).toHaveBeenLastCalledWith({
        folder: "/src/api",
        layoutId: "six",
        mode: "space",
        projectId: "prj-1",
        projectName: "API",
      });

      click("Pair");
      click("Next: Add AI agents");
      expect(card(1).getByPlaceholderText<HTMLInputElement>("Agent name (e.g. Claude Code)").value)
        .toBe("Reviewer");
      expect(screen.queryByRole("region", { name: "Pane 3" })).toBeNull();
      click("Launch workspace");
      expect(launchWorkspace).toHaveBeenLastCalledWith({
        folder: "/src/api",
        layoutId: "split",
        mode: "space",
        agents: [{ name: "Reviewer", cliCommand: "agy" }],
        projectId: "prj-1",
        projectName: "API",
      });
    });

  it("saves a preset with Enter or + NEW, never under a blank name", () => {
    render(<WizardView />);
    const field = screen.getByPlaceholderText<HTMLInputElement>("New layout preset name");
    type(field, "   ");
    expect(screen.getByRole<HTMLButtonElement>("button", { name: "+ NEW" }).disabled).toBe(true);
    fireEvent.keyDown(field, { key: "Enter" });
    expect(savePreset).not.toHaveBeenCalled();

    click("2 terminals · 2×1");
    type(field, " Pair ");
    fireEvent.keyDown(field, { key: "Enter" });
    expect(savePreset).toHaveBeenLastCalledWith({
      name: "Pair",
      layoutId: "split",
      mode: "space",
      agents: [],
    });
    expect(field.value).toBe("");

    type(field, "Solo");
    click("+ NEW");
    expect(savePreset).toHaveBeenCalledTimes(2);
    expect(savePreset.mock.calls[1]?.[0].name).toBe("Solo");
  });

  it("deletes a preset only on a second click", () => {
    useWorkspaceStore.setState({ presets: [pair] });
    render(<WizardView />);
    click("Delete preset");
    expect(deletePreset).not.toHaveBeenCalled();
    click("Delete?");
    expect(deletePreset).toHaveBeenCalledExactlyOnceWith("preset-1");
  });

  it("starts afresh each time it opens", () => {
    const first = render(<WizardView />);
    click("8 terminals · 4×2");
    click("Next: Add AI agents");
    first.unmount();
    render(<WizardView />);
    expect(screen.getByRole("heading", { name: "Set up your workspace" })).toBeTruthy();
    expect(pressed("1 terminal · 1×1")).toBe("true");
  });

  it.each([
    [true, "workspace"],
    [false, "home"],
  ])("Cancel with a live workspace %s leaves for %s", (workspaceLive, view) => {
    useWorkspaceStore.setState({ workspaceLive });
    render(<WizardView />);
    click("Cancel");
    expect(useWorkspaceStore.getState().view).toBe(view);
    expect(launchWorkspace).not.toHaveBeenCalled();
  });
});
