// @vitest-environment happy-dom
import { act, cleanup, fireEvent, render, renderHook, screen, waitFor, within } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";

import { useEditorStore } from "../../workspace/editor/editorStore";
import { MemoryPanel } from "./MemoryPanel";
import type { MemoryNote } from "./notes";
import { fakeDisk } from "./testDisk";
import { useMemoryNotes } from "./useMemoryNotes";

const MEM = "/w/.tarselmemory";

afterEach(() => {
  cleanup();
  useEditorStore.setState({ workingFolder: null, tabs: [], activePath: null });
  vi.unstubAllGlobals();
});

const button = (name: string) => screen.getByRole("button", { name }) as HTMLButtonElement;
const buttonState = (name: string) => [button(name).disabled, button(name).title];
const outline = () =>
  within(screen.getByRole("list", { name: "Notes in the graph" }))
    .getAllByRole("listitem")
    .map((item) => item.textContent);

function openPanel(files: Record<string, string | null>, folders = ["/w", MEM]) {
  const disk = fakeDisk(files, folders);
  useEditorStore.setState({ workingFolder: "/w" });
  render(<MemoryPanel />);
  return disk;
}

describe("the memory panel", () => {
  it("asks for a folder when there is none", () => {
    fakeDisk({});
    render(<MemoryPanel />);
    expect(screen.getByText("Tarsel Memory")).toBeTruthy();
    expect(screen.getByText("No workspace folder open")).toBeTruthy();
    expect(screen.getByText("Open a folder to view and build its memory graph.")).toBeTruthy();
    for (const name of ["Note", "Fit to view", "Reload"]) {
      expect(buttonState(name)).toEqual([true, "Open a workspace folder first"]);
    }
  });

  it("explains how to start when the folder has no notes", async () => {
    openPanel({}, ["/w"]);
    await screen.findByText("No memory notes yet");
    const hint = screen.getByText(/Create a note, or drop markdown files into/);
    expect(hint.textContent).toBe(
      "Create a note, or drop markdown files into .tarselmemory/. Link notes with [[Title]] to grow the graph.");
    expect([...hint.querySelectorAll("code")].map((c) => c.textContent)).toEqual([".tarselmemory/", "[[Title]]"]);
    expect(buttonState("Note")).toEqual([false, "Create a memory note"]);
    expect(buttonState("Fit to view")).toEqual([true, "No notes to fit in view"]);
    expect(buttonState("Reload")).toEqual([false, "Reload notes"]);
  });

  it("shows the graph; a clicked node shows its tags and backlinks and opens in the editor", async () => {
    openPanel({
      [`${MEM}/alpha.md`]: "---\ntitle: Alpha\ntags: [core, ops]\n---\nSee [[Beta]]",
      [`${MEM}/beta.md`]: "---\ntitle: Beta\n---\nBack to [[alpha|A]] and [[Alpha#top]]",
      [`${MEM}/gamma.md`]: "[[Beta]]",
    });
    await waitFor(() => expect(outline()).toEqual(["Alpha, links to Beta", "Beta, links to Alpha, Alpha",
      "gamma, links to Beta"]));
    expect(buttonState("Fit to view")).toEqual([false, "Fit all notes in view"]);
    expect(screen.getByText("Click a node to see its note and backlinks.")).toBeTruthy();

    // Node 0 starts at radius 10·√0.5 on the x axis and floats 1.6 further out.
    const canvas = document.querySelector("canvas")!;
    fireEvent.pointerDown(canvas, { button: 0, clientX: 10 * Math.SQRT1_2 + 1.6 + 3, clientY: 0 });
    fireEvent.pointerUp(canvas);
    const side = within(screen.getByRole("complementary", { name: "Selected note" }));
    expect(side.getByRole("heading").textContent).toBe("Alpha");
    expect(side.getAllByRole("listitem").slice(0, 2).map((chip) => chip.textContent)).toEqual(["core", "ops"]);
    expect(side.getAllByRole("button").map((b) => b.textContent)).toEqual(["← Beta"]);
    await waitFor(() => expect(useEditorStore.getState().activePath).toBe(`${MEM}/alpha.md`));

    fireEvent.click(side.getByRole("button", { name: "← Beta" }));
    expect(side.getByRole("heading").textContent).toBe("Beta");
    expect(side.getAllByRole("button").map((b) => b.textContent)).toEqual(["← Alpha", "← gamma"]);
    await waitFor(() => expect(useEditorStore.getState().activePath).toBe(`${MEM}/beta.md`));
  });

  it("does not take a dragged node for a click", async () => {
    openPanel({ [`${MEM}/alpha.md`]: "x" });
    await waitFor(() => expect(outline()).toEqual(["alpha"]));
    const canvas = document.querySelector("canvas")!;
    fireEvent.pointerDown(canvas, { button: 0, clientX: 9, clientY: 0 });
    fireEvent.pointerMove(canvas, { clientX: 14, clientY: 0 });
    fireEvent.pointerUp(canvas);
    expect(screen.getByText("Click a node to see its note and backlinks.")).toBeTruthy();
  });
});

describe("the create dialog", () => {
  it("requires a title, closes only while blank, and adds the note to the graph", async () => {
    const { disk } = openPanel({ [`${MEM}/alpha.md`]: "---\ntitle: Alpha\n---\n" });
    await waitFor(() => expect(outline()).toEqual(["Alpha"]));
    fireEvent.click(button("Note"));
    const dialog = within(screen.getByRole("dialog", { name: "New memory note" }));
    const title = dialog.getByPlaceholderText("Title");
    expect(document.activeElement).toBe(title);
    expect(dialog.getByText("A title is required")).toBeTruthy();
    expect([button("Create").disabled, button("Create").title]).toEqual([true, "Add a title to create the note"]);

    fireEvent.change(dialog.getByPlaceholderText("tags, comma, separated"), { target: { value: "x" } });
    fireEvent.keyDown(title, { key: "Escape" });
    expect(screen.queryByRole("dialog")).toBeTruthy();
    fireEvent.change(dialog.getByPlaceholderText("tags, comma, separated"), { target: { value: "" } });
    fireEvent.keyDown(title, { key: "Escape" });
    expect(screen.queryByRole("dialog")).toBeNull();

    fireEvent.click(button("Note"));
    const again = within(screen.getByRole("dialog"));
    fireEvent.change(again.getByPlaceholderText("Title"), { target: { value: "  Second note " } });
    fireEvent.change(again.getByPlaceholderText("Markdown content. Link other notes with [[Title]]."),
      { target: { value: " Uses [[Alpha]]" } });
    fireEvent.change(again.getByPlaceholderText("tags, comma, separated"), { target: { value: "b, a, b," } });
    expect([button("Create").disabled, button("Create").title]).toEqual([false, "Create this note"]);
    fireEvent.mouseDown(screen.getByRole("dialog").parentElement!);
    expect(screen.queryByRole("dialog")).toBeTruthy();
    fireEvent.click(button("Create"));

    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    expect(disk.get(`${MEM}/second-note.md`)).toMatch(/^---\ntitle: Second note\ntags: \[b, a\]\n.*\n---\n Uses \[\[Alpha\]\]$/s);
    await waitFor(() => expect(outline()).toEqual(["Alpha", "Second note, links to Alpha"]));
  });

  it("keeps the dialog and its fields when the write fails", async () => {
    const { faults } = openPanel({});
    faults.writeError = "The folder is read-only.";
    fireEvent.click(await screen.findByRole("button", { name: "Note" }));
    fireEvent.change(screen.getByPlaceholderText("Title"), { target: { value: "Lost?" } });
    fireEvent.click(button("Create"));
    expect((await screen.findByRole("alert")).textContent).toBe("The folder is read-only.");
    expect((screen.getByPlaceholderText("Title") as HTMLInputElement).value).toBe("Lost?");
    expect(button("Create").textContent).toBe("Create");
  });
});

describe("loading", () => {
  it("drops a read that finishes after the folder changed", async () => {
    const pending = new Map<string, (notes: MemoryNote[]) => void>();
    const load = (folder: string) => new Promise<MemoryNote[]>((resolve) => pending.set(folder, resolve));
    const note = (id: string) => ({ id, title: id, tags: [], path: id, content: "", links: [] });
    const { result, rerender } = renderHook(({ folder }) => useMemoryNotes(folder, load), {
      initialProps: { folder: "/old" as string | null },
    });
    rerender({ folder: "/new" });
    await act(async () => pending.get("/new")!([note("new")]));
    await act(async () => pending.get("/old")!([note("old")]));
    expect(result.current.notes?.map((n) => n.id)).toEqual(["new"]);
    rerender({ folder: null });
    expect(result.current.notes).toBeNull();
  });
});
