// @vitest-environment happy-dom
import { describe, expect, it, vi } from "vitest";

import { installErrorLoggers } from "./errorLoggers";

describe("installErrorLoggers", () => {
  it("logs uncaught errors and unhandled rejections until removed", () => {
    const logged = vi.spyOn(console, "error").mockImplementation(() => {});
    const remove = installErrorLoggers();
    const error = new Error("boom");
    window.dispatchEvent(
      new ErrorEvent("error", { message: "boom", filename: "app.js", lineno: 7, error }),
    );
    const rejection = new Event("unhandledrejection") as PromiseRejectionEvent;
    Object.defineProperty(rejection, "reason", { value: "lost" });
    window.dispatchEvent(rejection);
    expect(logged.mock.calls).toEqual([
      ["[window.error]", "boom", "app.js", 7, error],
      ["[unhandledrejection]", "lost"],
    ]);

    remove();
    window.dispatchEvent(new ErrorEvent("error", { message: "later" }));
    expect(logged).toHaveBeenCalledTimes(2);
  });
});
