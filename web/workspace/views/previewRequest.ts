// A request to show a local address in the embedded browser. The browser pane reads the
// newest request; asking again for the same address counts as a new request.
import { create } from "zustand";

import { useRailStore } from "../../frame/railStore";

export interface PreviewRequest {
  address: string;
  /** Grows with every request, so a repeat of the same address is still seen. */
  serial: number;
}

export const usePreviewRequest = create<{ request: PreviewRequest | null }>()(() => ({
  request: null,
}));

export function openPreview(address: string): void {
  const serial = (usePreviewRequest.getState().request?.serial ?? 0) + 1;
  usePreviewRequest.setState({ request: { address, serial } });
  useRailStore.getState().selectRailPanel("Browser");
}
