// One browser view's navigation: the address shown, the field's text, the history and the
// reload counter. Pure: every step takes a state and returns the next one.
import { normaliseAddress, START_PAGE } from "./address";

export interface BrowserState {
  /** The page shown, or the start page. */
  address: string;
  /** The address field's text; empty on the start page. */
  field: string;
  /** Visited addresses, oldest first; the first is always the start page. */
  history: readonly string[];
  index: number;
  /** Raised by every navigation and reload; the frame is re-created when it changes. */
  reloadTick: number;
}

const BLANK: BrowserState = {
  address: START_PAGE,
  field: "",
  history: [START_PAGE],
  index: 0,
  reloadTick: 0,
};

/** A view opens on the requested address when there is one, else on the start page. */
export function openingState(requested: string | null): BrowserState {
  return requested === null ? BLANK : navigate(BLANK, requested);
}

/** Goes to typed text; a new history entry drops the entries after the current one. */
export function navigate(state: BrowserState, text: string, addToHistory = true): BrowserState {
  const next = show(state, normaliseAddress(text));
  if (!addToHistory) return next;
  const history = [...state.history.slice(0, state.index + 1), next.address];
  return { ...next, history, index: history.length - 1 };
}

/** Moves `step` entries through the history; past either end nothing changes. */
export function goThroughHistory(state: BrowserState, step: -1 | 1): BrowserState {
  const index = state.index + step;
  const address = state.history[index];
  if (address === undefined) return state;
  return { ...show(state, address), index };
}

/** Shows an address already normalised (history entries are). */
function show(state: BrowserState, address: string): BrowserState {
  return {
    ...state,
    address,
    field: address === START_PAGE ? "" : address,
    reloadTick: state.reloadTick + 1,
  };
}

export function reload(state: BrowserState): BrowserState {
  return { ...state, reloadTick: state.reloadTick + 1 };
}

export function setField(state: BrowserState, field: string): BrowserState {
  return { ...state, field };
}

export const canGoBack = (state: BrowserState): boolean => state.index > 0;
export const canGoForward = (state: BrowserState): boolean =>
  state.index < state.history.length - 1;
