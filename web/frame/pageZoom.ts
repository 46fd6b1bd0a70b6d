// The page zoom: the CSS zoom of the document element, remembered between runs.
import { readStoredText, storageKey, writeStoredText } from "../foundation/persist";
import { parseStoredZoom, ZOOM_DEFAULT } from "./zoom";

export const ZOOM_STORAGE_KEY = storageKey("zoom");

let current = ZOOM_DEFAULT;

export function pageZoom(): number {
  return current;
}

function show(zoom: number): void {
  current = zoom;
  document.documentElement.style.setProperty("zoom", String(zoom));
}

/** Applies the stored zoom; called once before the first render. */
export function applyStoredZoom(): number {
  show(parseStoredZoom(readStoredText(ZOOM_STORAGE_KEY)));
  return current;
}

/** Shows `zoom` and remembers it. */
export function setPageZoom(zoom: number): void {
  show(zoom);
  writeStoredText(ZOOM_STORAGE_KEY, String(zoom));
}
