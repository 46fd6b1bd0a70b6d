import { describe, expect, it } from "vitest";

import { installFakeBridge } from "../../foundation/fakeBridge";
import { openInWindow } from "./openInWindow";

const ADDRESS = "http://localhost:5173/";

describe("openInWindow", () => {
  it("opens a labelled 1200×800 window titled with the address", async () => {
    const bridge = installFakeBridge();
    await openInWindow(ADDRESS, 3, 1_700_000_000_000);
    expect(bridge.invoke.mock.calls).toEqual([[
      "plugin:webview|create_webview_window",
      {
        label: "browser-3-1700000000000",
        options: { url: ADDRESS, title: ADDRESS, width: 1200, height: 800 },
      },
    ]]);
  });

  it.each([
    ["the system browser works", null],
    ["the system browser fails too", new Error("no handler")],
  ])("falls back to the system browser when the window fails (%s)", async (_case, openerError) => {
    const bridge = installFakeBridge((cmd) => {
      if (cmd === "plugin:webview|create_webview_window") throw "a window labelled \"x\" exists";
      if (openerError) throw openerError;
      return null;
    });
    await expect(openInWindow(ADDRESS, 0)).resolves.toBeUndefined();
    expect(bridge.invoke.mock.calls.map(([cmd, args]) => [cmd, args])).toEqual([
      ["plugin:webview|create_webview_window", expect.anything()],
      ["plugin:opener|open_url", { url: ADDRESS, with: undefined }],
    ]);
  });
});
