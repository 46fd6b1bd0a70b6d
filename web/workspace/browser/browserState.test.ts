import { describe, expect, it } from "vitest";

import { START_PAGE } from "./address";
import {
  canGoBack,
  canGoForward,
  goThroughHistory,
  navigate,
  openingState,
  reload,
  type BrowserState,
} from "./browserState";

const A = "http://localhost:3000";
const B = "http://localhost:3001";
const C = "http://localhost:3002";
const D = "http://localhost:3003";

function visit(...steps: Array<string | "back" | "forward">): BrowserState {
  return steps.reduce<BrowserState>((state, step) => {
    if (step === "back") return goThroughHistory(state, -1);
    if (step === "forward") return goThroughHistory(state, 1);
    return navigate(state, step);
  }, openingState(null));
}

describe("browser navigation", () => {
  it("opens on the start page, or on a requested address above it", () => {
    expect(openingState(null)).toMatchObject({
      address: START_PAGE, field: "", history: [START_PAGE], index: 0,
    });
    const opened = openingState("localhost:5173");
    expect(opened).toMatchObject({
      address: "http://localhost:5173",
      field: "http://localhost:5173",
      history: [START_PAGE, "http://localhost:5173"],
      index: 1,
    });
    expect(canGoBack(opened)).toBe(true);
  });

  it("drops the entries after the current one when going somewhere new", () => {
    const state = visit(A, B, C, "back", "back", D);
    expect(state.history).toEqual([START_PAGE, A, D]);
    expect(state.index).toBe(2);
    expect(canGoForward(state)).toBe(false);
  });

  it("moves through the history without adding, back to the start page's empty field", () => {
    const back = visit(A, B, "back");
    expect(back).toMatchObject({ address: A, field: A, history: [START_PAGE, A, B], index: 1 });
    expect(visit(A, B, "back", "forward")).toMatchObject({ address: B, index: 2 });
    const start = visit(A, "back");
    expect(start).toMatchObject({ address: START_PAGE, field: "", index: 0 });
    // Past either end nothing changes, not even the frame.
    expect(goThroughHistory(start, -1)).toBe(start);
    const end = visit(A);
    expect(goThroughHistory(end, 1)).toBe(end);
  });

  it("raises the reload counter on every navigation and reload, and only that on reload", () => {
    const state = visit(A, B, "back");
    expect(state.reloadTick).toBe(3);
    expect(reload(state)).toEqual({ ...state, reloadTick: 4 });
    // Entering the same address again still re-creates the frame.
    expect(navigate(state, A).reloadTick).toBe(4);
  });
});
