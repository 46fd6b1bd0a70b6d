// Where the floating widget sits, kept inside the window.
import { loadPersisted, savePersisted, storageKey } from "../foundation/persist";

export const WIDGET_POSITION_KEY = storageKey("voiceWidget.pos");
/** The box the widget is kept inside by (its collapsed size). */
export const WIDGET_BOX = { width: 56, height: 52 };

export interface Point {
  x: number;
  y: number;
}

export function defaultWidgetPosition(windowHeight: number): Point {
  return { x: 8, y: Math.round(windowHeight / 2 - 26) };
}

export function clampWidgetPosition(p: Point, windowWidth: number, windowHeight: number): Point {
  const clamp = (v: number, max: number): number => Math.max(0, Math.min(Math.max(0, max), v));
  return { x: clamp(p.x, windowWidth - WIDGET_BOX.width), y: clamp(p.y, windowHeight - WIDGET_BOX.height) };
}

function validPoint(value: unknown): Point | null {
  if (typeof value !== "object" || value === null) return null;
  const { x, y } = value as Record<string, unknown>;
  return typeof x === "number" && Number.isFinite(x) && typeof y === "number" && Number.isFinite(y)
    ? { x, y }
    : null;
}

export function loadWidgetPosition(windowHeight: number): Point {
  return loadPersisted(WIDGET_POSITION_KEY, validPoint, defaultWidgetPosition(windowHeight));
}

export function saveWidgetPosition(p: Point): void {
  savePersisted(WIDGET_POSITION_KEY, p);
}
