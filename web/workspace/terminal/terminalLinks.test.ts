import { describe, expect, it, vi } from "vitest";

import { openTerminalLink, webLink } from "./terminalLinks";

describe("terminal links", () => {
  it.each([
    ["https://example.com/a?b=1#c", "https://example.com/a?b=1#c"],
    ["HTTP://Example.com", "http://example.com/"],
    ["file:///etc/passwd", null],
    ["javascript:alert(1)", null],
    ["mailto:dev@example.com", null],
    ["tarsel://localhost/index.html", null],
    ["https://", null],
    ["not a link", null],
  ])("%s → %s", (text, expected) => {
    expect(webLink(text)).toBe(expected);
  });

  it("hands web links to the opener and refuses the rest without opening anything", async () => {
    const open = vi.fn(() => Promise.reject(new Error("no browser")));
    const errors = vi.spyOn(console, "error").mockImplementation(() => {});
    const warnings = vi.spyOn(console, "warn").mockImplementation(() => {});
    openTerminalLink("file:///home/u/.ssh/id_rsa", open);
    expect(open).not.toHaveBeenCalled();
    expect(warnings.mock.calls[0]![0]).toMatch(/^\[TERM\] not opening/);

    openTerminalLink("https://example.com/docs", open);
    expect(open).toHaveBeenCalledWith("https://example.com/docs");
    await vi.waitFor(() => expect(errors).toHaveBeenCalled());
    expect(errors.mock.calls[0]![0]).toBe("[TERM] could not open https://example.com/docs: no browser");
  });
});
