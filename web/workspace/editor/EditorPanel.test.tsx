// @vitest-environment happy-dom
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { useEditorStore, type EditorTab } from "./editorStore";
import { EditorPanel } from "./EditorPanel";

// The code editor needs a real browser; the panel around it is what is tested here.
vi.mock("./loadMonaco", () => ({ loadMonaco: () => new Promise(() => {}) }));
vi.mock("./CodeEditor", () => ({
  CodeEditor: ({ tab }: { tab: EditorTab | null }) => (tab ? <pre data-testid="code">{tab.content}</pre> : null),
  dropClosedModels: () => {},
}));

const tab = (name: string, content: string, extra: Partial<EditorTab> = {}): EditorTab => ({
  path: `/p/${name}`,
  name,
  language: "plaintext",
  content,
  savedContent: "saved",
  readError: false,
  ...extra,
});

beforeEach(() => useEditorStore.setState({ tabs: [], activePath: null, workingFolder: "/p" }));
afterEach(cleanup);

describe("EditorPanel", () => {
  it("says how to open a file when none is open", () => {
    render(<EditorPanel />);
    expect(screen.getByText("No files open")).toBeTruthy();
    expect(screen.getByText("Open a file from the file browser, or press Ctrl+P to search files.")).toBeTruthy();
  });

  it("marks unsaved tabs, shows the active tab's save error, and asks before closing an unsaved tab", () => {
    useEditorStore.setState({
      tabs: [tab("a.ts", "edited", { saveError: "The disk is full." }), tab("b.md", "saved")],
      activePath: "/p/a.ts",
    });
    render(<EditorPanel />);
    expect(screen.getByTestId("code").textContent).toBe("edited");
    expect(screen.getAllByLabelText("Unsaved changes")).toHaveLength(1);
    expect(screen.getByRole("alert").textContent).toBe('Could not save "a.ts": The disk is full.');

    const confirm = vi.fn(() => false);
    vi.stubGlobal("confirm", confirm);
    fireEvent.click(screen.getByRole("button", { name: "Close a.ts" }));
    expect(confirm).toHaveBeenCalledWith("a.ts has unsaved changes. Close without saving?");
    expect(useEditorStore.getState().tabs).toHaveLength(2);

    fireEvent.click(screen.getByRole("button", { name: "Close b.md" }));
    expect(confirm).toHaveBeenCalledTimes(1);
    expect(useEditorStore.getState().tabs.map((t) => t.name)).toEqual(["a.ts"]);
  });

  it("opens quick open on modifier+P, but not while the user types in a field", () => {
    render(<EditorPanel />);
    const field = document.createElement("input");
    document.body.appendChild(field);
    fireEvent.keyDown(field, { key: "p", ctrlKey: true });
    expect(screen.queryByRole("dialog", { name: "Quick open" })).toBeNull();
    fireEvent.keyDown(document.body, { key: "p", ctrlKey: true });
    expect(screen.getByRole("dialog", { name: "Quick open" })).toBeTruthy();
    expect(screen.getByPlaceholderText("Search files…")).toBeTruthy();
    field.remove();
  });
});
