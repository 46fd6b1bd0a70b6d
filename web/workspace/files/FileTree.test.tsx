// @vitest-environment happy-dom
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";

import { installFakeBridge } from "../../foundation/fakeBridge";
import type { IpcArgs } from "../../foundation/ipc";
import { FileTree } from "./FileTree";

afterEach(cleanup);

const listings: Record<string, [string, boolean][]> = {
  "/p": [["src", true], ["build", true], ["a.txt", false], ["debug.log", false], [".gitignore", false]],
  "/p/src": [["main.ts", false], ["debug.log", false]],
};

/** A fake disk with the listings above; `answer` may take over any command first. */
function installDisk(answer: (cmd: string, args?: IpcArgs) => unknown = () => undefined) {
  return installFakeBridge((cmd, args) => {
    const taken = answer(cmd, args);
    if (taken !== undefined) return taken;
    const path = String(args?.path);
    if (cmd === "plugin:fs|read_dir") {
      return (listings[path] ?? []).map(([name, dir]) => ({ name, isDirectory: dir, isFile: !dir, isSymlink: false }));
    }
    if (cmd === "plugin:fs|read_text_file") return path === "/p/.gitignore" ? "*.log\nbuild/\n" : "";
    if (cmd === "plugin:fs|exists") return path === "/p/a.txt";
    return null;
  });
}

const rows = () => screen.queryAllByRole("treeitem").map((row) => row.getAttribute("data-path"));

describe("FileTree", () => {
  it("lists one folder per expansion, applying only that folder's own .gitignore", async () => {
    const bridge = installDisk();
    render(<FileTree folder="/p" />);
    await waitFor(() => expect(rows()).toEqual(["/p", "/p/src", "/p/.gitignore", "/p/a.txt"]));
    const listed = () => bridge.invoke.mock.calls.filter(([cmd]) => cmd === "plugin:fs|read_dir").map(([, a]) => a?.path);
    expect(listed()).toEqual(["/p"]);

    const tree = screen.getByRole("tree");
    fireEvent.keyDown(tree, { key: "ArrowDown" });
    fireEvent.keyDown(tree, { key: "ArrowRight" });
    await waitFor(() => expect(rows()).toContain("/p/src/debug.log"));
    expect(listed()).toEqual(["/p", "/p/src"]);
    expect(screen.getByRole("treeitem", { name: "src" }).getAttribute("aria-expanded")).toBe("true");
  });

  it("asks before deleting, and keeps the menu open with the error when the change fails", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    installDisk((cmd) => (cmd === "plugin:fs|remove" ? Promise.reject("Permission denied") : undefined));
    render(<FileTree folder="/p" />);
    const src = await screen.findByRole("treeitem", { name: "src" });
    fireEvent.contextMenu(src);
    fireEvent.click(screen.getByRole("menuitem", { name: "Delete" }));
    expect(screen.getByText("This folder and everything inside it is deleted from disk. There is no undo.")).toBeTruthy();
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Delete" })));
    expect((await screen.findByRole("alert")).textContent).toBe("Permission denied");
    expect(console.error).toHaveBeenCalledWith(
      "[files] context-menu action failed",
      expect.objectContaining({ message: "Permission denied" }),
    );
    expect(screen.getByRole("dialog", { name: "File actions" })).toBeTruthy();
  });

  it("refuses a new file whose name exists, and creates one that does not", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    const bridge = installDisk();
    render(<FileTree folder="/p" />);
    fireEvent.contextMenu(await screen.findByRole("treeitem", { name: "a.txt" }));
    fireEvent.click(screen.getByRole("menuitem", { name: "New File" }));
    const field = screen.getByRole("textbox", { name: "New file" });
    fireEvent.change(field, { target: { value: "a.txt" } });
    await act(async () => fireEvent.keyDown(field, { key: "Enter" }));
    expect((await screen.findByRole("alert")).textContent).toBe("a.txt already exists");

    fireEvent.change(field, { target: { value: "b.txt" } });
    await act(async () => fireEvent.keyDown(field, { key: "Enter" }));
    await waitFor(() => expect(screen.queryByRole("dialog", { name: "File actions" })).toBeNull());
    expect(bridge.invoke).toHaveBeenCalledWith("plugin:fs|write_text_file", { path: "/p/b.txt", data: "", options: undefined });
  });
});
