// @vitest-environment happy-dom
import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { installFakeBridge } from "../../foundation/fakeBridge";
import { PLATFORM_ORIGIN, platformHost } from "../../foundation/platformOrigin";
import { BrowserView, FRAME_SANDBOX } from "./BrowserView";
import { openPreview, usePreviewRequest } from "./previewRequest";

const frames = () => screen.queryAllByTitle("Embedded browser") as HTMLIFrameElement[];

function renderView(label: string) {
  render(<section aria-label={label}><BrowserView /></section>);
  return within(screen.getByRole("region", { name: label }));
}

function enter(view: ReturnType<typeof renderView>, text: string) {
  const field = view.getByRole("textbox", { name: "Address" });
  fireEvent.change(field, { target: { value: text } });
  fireEvent.keyDown(field, { key: "Enter" });
}

beforeEach(() => {
  usePreviewRequest.setState(usePreviewRequest.getInitialState(), true);
  // The test document loads no framed pages, and says so on stderr for each frame.
  const write = process.stderr.write.bind(process.stderr) as (chunk: unknown) => boolean;
  vi.spyOn(process.stderr, "write").mockImplementation((chunk: unknown) =>
    String(chunk).includes("Iframe page loading is disabled") || write(chunk));
});
afterEach(cleanup);

describe("BrowserView", () => {
  it("starts on the start page, never framing it", () => {
    const view = renderView("rail");
    expect(view.getByRole("textbox", { name: "Address" })).toMatchObject({
      value: "", placeholder: "Enter a URL or localhost address…",
    });
    view.getByText(
      "Enter a URL above — localhost dev servers preview here, next to your terminals.");
    view.getByText("Sites that refuse framing open in their own window instead.");
    view.getByRole("button", { name: platformHost() });
    expect(frames()).toEqual([]);
    expect(view.getByRole("button", { name: "Back" })).toHaveProperty("disabled", true);
  });

  it("frames an entered address in the sandbox, re-creating the frame on reload", () => {
    const view = renderView("rail");
    enter(view, "localhost:5173");
    const [frame] = frames();
    expect(frame?.getAttribute("src")).toBe("http://localhost:5173");
    expect(frame?.getAttribute("sandbox")).toBe(FRAME_SANDBOX);
    expect(view.getByRole("textbox", { name: "Address" })).toHaveProperty(
      "value", "http://localhost:5173");

    fireEvent.click(view.getByRole("button", { name: "Reload" }));
    expect(frames()[0]).not.toBe(frame);
    expect(frames()[0]?.getAttribute("src")).toBe("http://localhost:5173");

    fireEvent.click(view.getByRole("button", { name: "Back" }));
    expect(frames()).toEqual([]);
    expect(view.getByRole("textbox", { name: "Address" })).toHaveProperty("value", "");
    fireEvent.click(view.getByRole("button", { name: "Forward" }));
    expect(frames()[0]?.getAttribute("src")).toBe("http://localhost:5173");
  });

  it("opens on an earlier request, and every view follows the requests made after it appeared",
    () => {
      act(() => openPreview("http://127.0.0.1:4000/"));
      const rail = renderView("rail");
      const pane = renderView("pane");
      expect(frames().map((f) => f.getAttribute("src"))).toEqual([
        "http://127.0.0.1:4000/", "http://127.0.0.1:4000/",
      ]);

      enter(pane, "docs.example");
      act(() => openPreview("http://localhost:5173/"));
      expect(frames().map((f) => f.getAttribute("src"))).toEqual([
        "http://localhost:5173/", "http://localhost:5173/",
      ]);
      // The same address again still counts, and lands in each view's own history.
      const before = frames();
      act(() => openPreview("http://localhost:5173/"));
      expect(frames()[0]).not.toBe(before[0]);
      fireEvent.click(pane.getByRole("button", { name: "Back" }));
      fireEvent.click(pane.getByRole("button", { name: "Back" }));
      expect(pane.getByTitle("Embedded browser").getAttribute("src")).toBe("https://docs.example");
      fireEvent.click(rail.getByRole("button", { name: "Back" }));
      fireEvent.click(rail.getByRole("button", { name: "Back" }));
      expect(rail.getByTitle("Embedded browser").getAttribute("src"))
        .toBe("http://127.0.0.1:4000/");
    });

  it.each([
    ["the shown page", "localhost:3000", "http://localhost:3000"],
    ["the service's web origin on the start page", "", PLATFORM_ORIGIN],
  ])("opens %s in its own window", async (_case, typed, address) => {
    const bridge = installFakeBridge();
    vi.spyOn(Date, "now").mockReturnValue(42);
    const view = renderView("rail");
    if (typed) enter(view, typed);
    fireEvent.click(view.getByRole("button", { name: "Open in window" }));
    await vi.waitFor(() => expect(bridge.invoke).toHaveBeenCalledWith(
      "plugin:webview|create_webview_window",
      {
        label: `browser-${typed ? 1 : 0}-42`,
        options: { url: address, title: address, width: 1200, height: 800 },
      },
    ));
  });
});
