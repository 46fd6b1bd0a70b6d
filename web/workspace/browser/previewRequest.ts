// Requests to show an address in the embedded browser, shared by every browser view. A view
// follows each request made after it appeared; a repeat of the same address still counts.
import { create } from "zustand";

import { useRailStore } from "../../frame/railStore";

export interface PreviewRequestState {
  /** The last requested address, or null before the first request. */
  url: string | null;
  /** Raised by every request. */
  openTick: number;
}

export const usePreviewRequest = create<PreviewRequestState>()(() => ({
  url: null,
  openTick: 0,
}));

/** Shows `url` in every browser view, and the rail's browser panel. */
export function openPreview(url: string): void {
  usePreviewRequest.setState((state) => ({ url, openTick: state.openTick + 1 }));
  useRailStore.getState().selectRailPanel("Browser");
}
