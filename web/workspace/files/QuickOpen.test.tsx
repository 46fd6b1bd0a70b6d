// @vitest-environment happy-dom
import { cleanup, render, screen, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";

import { installFakeBridge } from "../../foundation/fakeBridge";
import { useEditorStore } from "../editor/editorStore";
import { QuickOpen } from "./QuickOpen";

afterEach(cleanup);

const names = () => screen.queryAllByRole("option").map((row) => row.querySelector(".hv-quick-open-name")?.textContent);

describe("QuickOpen", () => {
  it("lists the folder's last walk at once on a later opening, then what a fresh walk finds", async () => {
    let disk = ["/q/a.ts", "/q/b.ts"];
    let release: () => void = () => {};
    let hold = false;
    installFakeBridge(async (cmd, args) => {
      if (cmd !== "plugin:fs|walk_files" || args?.path !== "/q") return null;
      const found = disk;
      if (hold) await new Promise<void>((go) => (release = go));
      return found;
    });
    useEditorStore.setState({ workingFolder: "/q" });

    const first = render(<QuickOpen onClose={() => {}} />);
    expect(screen.getByText("Indexing files…")).toBeTruthy();
    await waitFor(() => expect(names()).toEqual(["a.ts", "b.ts"]));
    first.unmount();

    disk = ["/q/a.ts", "/q/c.ts"];
    hold = true;
    render(<QuickOpen onClose={() => {}} />);
    expect(names()).toEqual(["a.ts", "b.ts"]);
    release();
    await waitFor(() => expect(names()).toEqual(["a.ts", "c.ts"]));
  });
});
