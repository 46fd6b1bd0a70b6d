// @vitest-environment happy-dom
import { act, cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { copyText } from "../foundation/clipboard";
import { useEditorStore } from "../workspace/editor/editorStore";
import { pathExists, writeTextFile } from "../workspace/files/fileSystem";
import { registerPaneInput } from "../workspace/terminal/paneInput";
import { pane, tab } from "../workspace/testFixtures";
import { openWorkspace } from "../workspace/views/viewsFixtures";
import { PromptsPanel } from "./PromptsPanel";
import { usePromptsStore, type SavedPrompt } from "./promptsStore";
import { STARTER_RULES } from "./rulesFiles";

vi.mock("../foundation/clipboard", () => ({ copyText: vi.fn() }));
vi.mock("../workspace/files/fileSystem", async (original) => ({
  ...(await original<typeof import("../workspace/files/fileSystem")>()),
  pathExists: vi.fn(),
  writeTextFile: vi.fn(),
}));

const review: SavedPrompt = {
  id: "prompt-1",
  title: "Review",
  content: "Review the diff.\nList every risk.",
  tags: ["review", "git"],
  createdAt: 1,
};
const openFile = vi.fn(async (_path: string) => {});

beforeEach(() => {
  openWorkspace([tab("single", [pane("p1", { cwd: "/w" })], { id: "t1" })]);
  usePromptsStore.setState({ prompts: [review] });
  useEditorStore.setState({ workingFolder: null, openFile });
  openFile.mockClear();
  vi.mocked(pathExists).mockReset().mockResolvedValue(false);
  vi.mocked(writeTextFile).mockReset().mockResolvedValue(undefined);
  vi.mocked(copyText).mockReset();
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const card = (title: string) => within(screen.getByRole("list", { name: "Saved prompts" })).getByRole("listitem", { name: title });
const field = (name: string) => screen.getByLabelText(name) as HTMLInputElement;
const type = (name: string, value: string) => fireEvent.change(field(name), { target: { value } });

describe("saved prompts", () => {
  it("invites the first prompt while there is none", () => {
    usePromptsStore.setState({ prompts: [] });
    render(<PromptsPanel />);
    screen.getByText("No saved prompts yet");
    screen.getByText("Save prompts you reuse often, then copy them or insert them straight into the active terminal.");
    fireEvent.click(screen.getByRole("button", { name: "New" }));
    expect(screen.queryByText("No saved prompts yet")).toBeNull();
  });

  it("saves a new prompt only with a title and a body, trimming the title and splitting the tags", () => {
    usePromptsStore.setState({ prompts: [] });
    render(<PromptsPanel />);
    fireEvent.click(screen.getByRole("button", { name: "New" }));
    const save = () => screen.getByRole("button", { name: "Save" }) as HTMLButtonElement;
    expect([screen.getByText("A title is required").textContent, save().disabled]).toEqual(["A title is required", true]);
    type("Title", "  Plan  ");
    expect([screen.getByText("The prompt body is empty").textContent, save().disabled]).toEqual(["The prompt body is empty", true]);
    type("Prompt content", "Plan first.\n");
    type("Tags", "a, b, a, , c");
    expect(save().disabled).toBe(false);
    fireEvent.click(save());
    expect(usePromptsStore.getState().prompts.map(({ title, content, tags }) => ({ title, content, tags }))).toEqual([
      { title: "Plan", content: "Plan first.\n", tags: ["a", "b", "c"] },
    ]);
    expect(screen.queryByRole("form")).toBeNull();
  });

  it("edits a prompt in place with its fields filled in", () => {
    render(<PromptsPanel />);
    fireEvent.click(within(card("Review")).getByRole("button", { name: "Edit" }));
    expect([field("Title").value, field("Prompt content").value, field("Tags").value]).toEqual([
      "Review",
      review.content,
      "review, git",
    ]);
    type("Title", "Strict review");
    fireEvent.click(screen.getByRole("button", { name: "Save" }));
    expect(usePromptsStore.getState().prompts).toEqual([{ ...review, title: "Strict review" }]);
  });

  it("deletes on a second click within 3 s and closes the editor showing that prompt", () => {
    vi.useFakeTimers();
    render(<PromptsPanel />);
    const del = () => within(card("Review")).getByRole("button", { name: /delete/i });
    expect([del().getAttribute("aria-label"), del().title]).toEqual(["Delete", "Delete this prompt"]);
    fireEvent.click(del());
    expect([del().getAttribute("aria-label"), del().textContent]).toEqual(["Confirm delete", "Delete?"]);
    act(() => vi.advanceTimersByTime(3000));
    expect(del().getAttribute("aria-label")).toBe("Delete");

    fireEvent.click(within(card("Review")).getByRole("button", { name: "Edit" }));
    fireEvent.click(del());
    fireEvent.click(del());
    expect(usePromptsStore.getState().prompts).toEqual([]);
    expect(screen.queryByLabelText("Title")).toBeNull();
  });

  it("types a prompt into the active terminal as one unsent line", () => {
    const typed: string[] = [];
    const unregister = registerPaneInput("p1", (text) => typed.push(text));
    render(<PromptsPanel />);
    fireEvent.click(within(card("Review")).getByRole("button", { name: "Insert" }));
    unregister();
    expect(typed).toEqual(["Review the diff. List every risk."]);
  });

  it("says No terminal for 2 s when the active pane has none, and is off without an active pane", () => {
    vi.useFakeTimers();
    render(<PromptsPanel />);
    const insert = () => within(card("Review")).getAllByRole("button").at(-1) as HTMLButtonElement;
    fireEvent.click(insert());
    expect(insert().textContent).toBe("No terminal");
    act(() => vi.advanceTimersByTime(2000));
    expect(insert().textContent).toBe("Insert");

    act(() => showTabWithoutActivePane());
    expect(insert().disabled).toBe(true);
  });

  it.each([
    [true, "Copied", "Copy this prompt", 1200],
    [false, "Copy failed", "The clipboard was unavailable, so nothing was copied", 2000],
  ])("copies (clipboard works: %s) and shows %s for a while", (works, label, tooltip, ms) => {
    vi.useFakeTimers();
    vi.mocked(copyText).mockReturnValue(works);
    render(<PromptsPanel />);
    const copy = () => within(card("Review")).getAllByRole("button").at(-2) as HTMLButtonElement;
    expect([copy().textContent, copy().title]).toEqual(["Copy", "Copy this prompt"]);
    fireEvent.click(copy());
    expect(copyText).toHaveBeenCalledWith(review.content);
    expect([copy().textContent, copy().title]).toEqual([label, tooltip]);
    act(() => vi.advanceTimersByTime(ms - 1));
    expect(copy().textContent).toBe(label);
    act(() => vi.advanceTimersByTime(1));
    expect(copy().textContent).toBe("Copy");
  });
});

function showTabWithoutActivePane() {
  openWorkspace([tab("single", [pane("p1")], { id: "t1", activePaneId: null })]);
}

describe("project rules", () => {
  const existing = (...paths: string[]) =>
    vi.mocked(pathExists).mockImplementation(async (path) => paths.includes(path));

  it("shows nothing without a working folder", () => {
    render(<PromptsPanel />);
    expect(screen.queryByText("Project rules")).toBeNull();
  });

  it("lists the rules files that exist, CLAUDE.md first, and opens one in the editor", async () => {
    existing("/w/AGENTS.md", "/w/CLAUDE.md");
    useEditorStore.setState({ workingFolder: "/w" });
    render(<PromptsPanel />);
    const rules = screen.getByRole("region", { name: "Project rules" });
    await waitFor(() => expect(within(rules).getAllByRole("button").map((b) => b.textContent)).toEqual(["CLAUDE.md", "AGENTS.md"]));
    const agents = within(rules).getByRole("button", { name: "AGENTS.md" });
    expect(agents.title).toBe("/w/AGENTS.md — agents read this file automatically; click to edit");
    fireEvent.click(agents);
    expect(openFile).toHaveBeenCalledWith("/w/AGENTS.md");
  });

  it("creates a starter file when there is none, lists it and opens it", async () => {
    useEditorStore.setState({ workingFolder: "/w" });
    render(<PromptsPanel />);
    await screen.findByText(
      "No rules file yet. Agents read a repo-root rules file on every run — the fix for re-explaining your project each session.",
    );
    screen.getByText("Commit it — isolated worktree agents only see committed files.");
    screen.getByRole("button", { name: "Create CLAUDE.md" });
    vi.mocked(writeTextFile).mockImplementation(async (path) => {
      existing(path);
    });
    fireEvent.click(screen.getByRole("button", { name: "Create AGENTS.md" }));
    await waitFor(() => expect(openFile).toHaveBeenCalledWith("/w/AGENTS.md"));
    expect(writeTextFile).toHaveBeenCalledWith("/w/AGENTS.md", STARTER_RULES);
    await screen.findByRole("button", { name: "AGENTS.md" });
  });

  it("shows why a rules file could not be created and leaves the offer in place", async () => {
    useEditorStore.setState({ workingFolder: "/w" });
    vi.mocked(writeTextFile).mockRejectedValue(new Error("Permission denied"));
    render(<PromptsPanel />);
    fireEvent.click(await screen.findByRole("button", { name: "Create CLAUDE.md" }));
    expect((await screen.findByRole("alert")).textContent).toBe("Could not create CLAUDE.md: Permission denied");
    expect(openFile).not.toHaveBeenCalled();
    expect((screen.getByRole("button", { name: "Create CLAUDE.md" }) as HTMLButtonElement).disabled).toBe(false);
  });
});
