// The fixed table of grid layouts and the pane-list arithmetic built on it.
import { makeId } from "../foundation/ids";
import type { Layout, LayoutId, Pane } from "./records";

/** Every layout, smallest first. */
export const LAYOUTS: readonly Layout[] = Object.freeze([
  { id: "single", label: "Single", panes: 1, columns: 1, rows: 1 },
  { id: "split", label: "Split", panes: 2, columns: 2, rows: 1 },
  { id: "quad", label: "Quad", panes: 4, columns: 2, rows: 2 },
  { id: "six", label: "Six", panes: 6, columns: 3, rows: 2 },
  { id: "eight", label: "Eight", panes: 8, columns: 4, rows: 2 },
  { id: "ten", label: "Ten", panes: 10, columns: 5, rows: 2 },
  { id: "twelve", label: "Twelve", panes: 12, columns: 4, rows: 3 },
  { id: "fourteen", label: "Fourteen", panes: 14, columns: 7, rows: 2 },
  { id: "sixteen", label: "Sixteen", panes: 16, columns: 4, rows: 4 },
] satisfies Layout[]);

export const DEFAULT_LAYOUT_ID: LayoutId = "single";

const DEFAULT_LAYOUT = LAYOUTS[0] as Layout;
const LARGEST_LAYOUT = LAYOUTS[LAYOUTS.length - 1] as Layout;

export function isLayoutId(id: unknown): id is LayoutId {
  return LAYOUTS.some((layout) => layout.id === id);
}

/** The layout of `id`; anything unknown is the single pane. */
export function layoutById(id: unknown): Layout {
  return LAYOUTS.find((layout) => layout.id === id) ?? DEFAULT_LAYOUT;
}

/** The layout with the fewest panes above `id`'s count, or null above the largest. */
export function nextLargerLayout(id: unknown): Layout | null {
  const count = layoutById(id).panes;
  let next: Layout | null = null;
  for (const layout of LAYOUTS) {
    if (layout.panes > count && (next === null || layout.panes < next.panes)) next = layout;
  }
  return next;
}

/** The smallest layout with room for `count` panes; the largest when none has. */
export function smallestLayoutFor(count: number): Layout {
  let best: Layout | null = null;
  for (const layout of LAYOUTS) {
    if (layout.panes >= count && (best === null || layout.panes < best.panes)) best = layout;
  }
  return best ?? LARGEST_LAYOUT;
}

/** A new terminal pane, in `cwd` when one is given. */
export function freshPane(cwd?: string): Pane {
  const pane: Pane = { id: makeId("pane") };
  if (cwd !== undefined) pane.cwd = cwd;
  return pane;
}

/** Keeps the first `count` panes and appends fresh ones in `cwd` up to `count`. */
export function padPanes(panes: readonly Pane[], count: number, cwd?: string): Pane[] {
  const result = panes.slice(0, count);
  while (result.length < count) result.push(freshPane(cwd));
  return result;
}
