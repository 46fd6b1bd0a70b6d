// @vitest-environment happy-dom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { persistWarning, resetPersistWarningsForTests } from "../foundation/persist";
import { StorageWarningBanner } from "./StorageWarningBanner";

const FULL = "Local storage is full or unavailable — recent changes may not persist.";

beforeEach(() => {
  resetPersistWarningsForTests();
  vi.spyOn(console, "warn").mockImplementation(() => {});
});

afterEach(cleanup);

describe("storage warning banner", () => {
  it("shows a warning raised before it mounted, and Dismiss hides it for good", () => {
    persistWarning(FULL);
    render(<StorageWarningBanner />);
    expect(screen.getByRole("alert").textContent).toContain(FULL);

    fireEvent.click(screen.getByRole("button", { name: "Dismiss" }));
    expect(screen.queryByRole("alert")).toBeNull();
    act(() => persistWarning("Could not serialize local data to save it."));
    expect(screen.queryByRole("alert")).toBeNull();
  });

  it("shows nothing until a warning arrives, then the first one only", () => {
    render(<StorageWarningBanner />);
    expect(screen.queryByRole("alert")).toBeNull();
    act(() => persistWarning(FULL));
    act(() => persistWarning("Could not serialize local data to save it."));
    expect(screen.getByRole("alert").textContent).toContain(FULL);
    expect(screen.getByRole("alert").textContent).not.toContain("serialize");
  });
});
