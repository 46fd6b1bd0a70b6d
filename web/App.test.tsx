// @vitest-environment happy-dom
import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it } from "vitest";

import { App } from "./App";
import { installFakeBridge } from "./foundation/fakeBridge";
import { useLaunchStore } from "./foundation/launchStore";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let container: HTMLDivElement;
let root: Root;

beforeEach(() => {
  useLaunchStore.setState({ folders: [] });
  container = document.body.appendChild(document.createElement("div"));
  root = createRoot(container);
});

afterEach(() => {
  act(() => root.unmount());
  container.remove();
});

describe("App", () => {
  it("shows the version and every folder received, including ones arriving later", async () => {
    installFakeBridge((cmd) => (cmd === "plugin:app|version" ? "0.4.1" : null));
    useLaunchStore.getState().addFolder("/home/u/one");
    await act(async () => root.render(<App />));
    expect(container.querySelector("h1")?.textContent).toBe("Tarsel");
    expect(container.textContent).toContain("Version 0.4.1");

    act(() => useLaunchStore.getState().addFolder("/home/u/two"));
    const items = [...container.querySelectorAll("li")].map((li) => li.textContent);
    expect(items).toEqual(["/home/u/one", "/home/u/two"]);
  });

  it("renders without a native bridge, with no version line and no folder list", async () => {
    await act(async () => root.render(<App />));
    expect(container.querySelector("h1")?.textContent).toBe("Tarsel");
    expect(container.textContent).not.toContain("Version");
    expect(container.querySelector("ul")).toBeNull();
  });
});
