// @vitest-environment happy-dom
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { resetLocalData } from "../foundation/persist";
import { AppErrorBoundary, PanelErrorBoundary } from "./ErrorScreens";

vi.mock("../foundation/persist", async (original) => ({
  ...(await original<typeof import("../foundation/persist")>()),
  resetLocalData: vi.fn(),
}));

let failing = true;
function Flaky() {
  if (failing) throw new Error("The mailbox file could not be parsed at line 3, column 14.");
  return <p>Mail loaded</p>;
}

let logged: ReturnType<typeof vi.spyOn>;

beforeEach(() => {
  failing = true;
  logged = vi.spyOn(console, "error").mockImplementation(() => {});
});

afterEach(cleanup);

const boundaryLog = () =>
  logged.mock.calls.find((args: unknown[]) => String(args[0]).startsWith("[error-boundary]"));

describe("PanelErrorBoundary", () => {
  it("contains the error, shows it, and renders the panel again on Try again", () => {
    render(
      <div>
        <p>Title bar</p>
        <PanelErrorBoundary label="Mail">
          <Flaky />
        </PanelErrorBoundary>
      </div>,
    );
    expect(screen.getByText("Title bar")).toBeTruthy();
    expect(screen.getByText('The "Mail" hit an error.')).toBeTruthy();
    const message = screen.getByTitle("The mailbox file could not be parsed at line 3, column 14.");
    expect(message.textContent).toBe(message.title);
    expect(boundaryLog()?.[0]).toBe("[error-boundary] Mail");

    failing = false;
    fireEvent.click(screen.getByRole("button", { name: "Try again" }));
    expect(screen.getByText("Mail loaded")).toBeTruthy();
    expect(screen.queryByRole("alert")).toBeNull();
  });

  it('is labelled "panel" by default and survives throws of non-errors', () => {
    function Thrower(): never {
      throw "plain text failure";
    }
    render(
      <PanelErrorBoundary>
        <Thrower />
      </PanelErrorBoundary>,
    );
    expect(screen.getByText('The "panel" hit an error.')).toBeTruthy();
    expect(screen.getByTitle("plain text failure")).toBeTruthy();
  });
});

describe("AppErrorBoundary", () => {
  it("shows the full-window screen and resets local data on request", () => {
    render(
      <AppErrorBoundary>
        <Flaky />
      </AppErrorBoundary>,
    );
    const screenText = screen.getByRole("alert").textContent ?? "";
    expect(screenText).toContain("Tarsel hit an unexpected error.");
    expect(screenText).toContain(
      "Your work in open terminals may be affected. Reloading restarts the app; resetting local " +
        "data clears saved settings/tabs if the error keeps happening.",
    );
    expect(screenText).toContain("The mailbox file could not be parsed at line 3, column 14.");
    expect(screen.getByRole("button", { name: "Reload" })).toBeTruthy();
    expect(boundaryLog()?.[0]).toBe("[error-boundary] app");
    expect(boundaryLog()?.[2]).toContain("Flaky");

    fireEvent.click(screen.getByRole("button", { name: "Reset local data" }));
    expect(resetLocalData).toHaveBeenCalledTimes(1);
  });

  it.each([
    [{ label: "Memory graph", variant: "page" }, "[error-boundary] Memory graph"],
    [{ variant: "page" }, "[error-boundary] page"],
  ])("logs under its label, else its variant: %j", (props, line) => {
    render(
      <AppErrorBoundary {...props}>
        <Flaky />
      </AppErrorBoundary>,
    );
    expect(boundaryLog()?.[0]).toBe(line);
  });
});
