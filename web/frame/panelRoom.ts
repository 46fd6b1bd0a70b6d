// Which side panels of the workspace fit beside the terminal grid: in a narrow window the
// right rail and then the file sidebar step aside before any terminal gets too narrow to
// use. They come back on their own when the window grows again.
import { useLayoutEffect, useState, type RefObject } from "react";

/** The fewest columns a terminal keeps while a side panel could make room. */
export const MIN_TERMINAL_COLUMNS = 40;
/** A cell of a monospace font is about this many font sizes wide. */
const CELL_EM = 0.62;
/** Pane border, the terminal's inset and its scroll bar. */
const PANE_CHROME_PX = 2 + 12 + 14;
/** The grid's padding on both sides and the gap between columns. */
const GRID_PADDING_PX = 16;
const GRID_GAP_PX = 8;
/** A side panel's resize handle. */
const HANDLE_PX = 1;

/** The width a grid of `columns` needs for each terminal to keep its minimum columns. */
export function gridWidthNeeded(columns: number, fontSize: number): number {
  const n = Math.max(1, columns);
  const pane = MIN_TERMINAL_COLUMNS * fontSize * CELL_EM + PANE_CHROME_PX;
  return n * pane + (n - 1) * GRID_GAP_PX + GRID_PADDING_PX;
}

export interface PanelRoomInput {
  /** The workspace body: side panels and grid together. */
  bodyWidth: number;
  gridColumns: number;
  fontSize: number;
  filesWidth: number;
  railWidth: number;
}

export interface PanelsFitting {
  files: boolean;
  rail: boolean;
}

/** Which panels may be out; the rail, the wider one, steps aside first. */
export function panelsThatFit(input: PanelRoomInput): PanelsFitting {
  const needed = gridWidthNeeded(input.gridColumns, input.fontSize);
  const files = input.filesWidth + HANDLE_PX;
  const rail = input.railWidth + HANDLE_PX;
  const room = input.bodyWidth;
  if (room - files - rail >= needed) return { files: true, rail: true };
  if (room - files >= needed) return { files: true, rail: false };
  return { files: false, rail: false };
}

/** Tracks the body's width; before it is laid out, every panel fits. */
export function usePanelsThatFit(
  bodyRef: RefObject<HTMLElement | null>,
  sizes: Omit<PanelRoomInput, "bodyWidth">,
): PanelsFitting {
  const [bodyWidth, setBodyWidth] = useState<number | null>(null);
  useLayoutEffect(() => {
    const body = bodyRef.current;
    if (!body) return;
    const measure = (): void => setBodyWidth(body.clientWidth || null);
    measure();
    const observer = new ResizeObserver(measure);
    observer.observe(body);
    return () => observer.disconnect();
  }, [bodyRef]);
  return bodyWidth === null ? { files: true, rail: true } : panelsThatFit({ bodyWidth, ...sizes });
}
