// The geometry of the graph's picture: the view transform (fit, zoom, pan), the small
// floating orbits and edge pulses that keep it alive, which nodes stand out, and when a
// press on a node becomes a drag. Pure, so the canvas code only draws.

export interface Point {
  x: number;
  y: number;
}

export interface Size {
  width: number;
  height: number;
}

/** Screen = graph × scale + offset, in CSS pixels of the drawing area. */
export interface ViewTransform {
  scale: number;
  x: number;
  y: number;
}

export const IDENTITY_VIEW: ViewTransform = { scale: 1, x: 0, y: 0 };

const FIT_MIN_SIZE = 40;
const FIT_MARGIN = 60;
const FIT_MAX_SCALE = 2.5;
const ZOOM_MIN = 0.15;
const ZOOM_MAX = 4;
const ZOOM_RATE = 0.0015;
/** A pointer that travels further than this from where it was pressed drags. */
export const DRAG_THRESHOLD = 4;

export const toGraph = (view: ViewTransform, screen: Point): Point => ({
  x: (screen.x - view.x) / view.scale,
  y: (screen.y - view.y) / view.scale,
});

/** The whole graph, centred, as large as fits (but never above 2.5×). */
export function fitView(points: readonly Point[], area: Size): ViewTransform {
  if (points.length === 0) return IDENTITY_VIEW;
  let minX = Infinity;
  let minY = Infinity;
  let maxX = -Infinity;
  let maxY = -Infinity;
  for (const { x, y } of points) {
    minX = Math.min(minX, x);
    maxX = Math.max(maxX, x);
    minY = Math.min(minY, y);
    maxY = Math.max(maxY, y);
  }
  const width = Math.max(maxX - minX, FIT_MIN_SIZE) + 2 * FIT_MARGIN;
  const height = Math.max(maxY - minY, FIT_MIN_SIZE) + 2 * FIT_MARGIN;
  const scale = Math.min(FIT_MAX_SCALE, area.width / width, area.height / height);
  const centreX = (minX + maxX) / 2;
  const centreY = (minY + maxY) / 2;
  return { scale, x: area.width / 2 - centreX * scale, y: area.height / 2 - centreY * scale };
}

/** Zooms by a wheel step, keeping the graph point under `pointer` where it is. */
export function zoomAt(view: ViewTransform, pointer: Point, wheelDelta: number): ViewTransform {
  const scale = Math.min(ZOOM_MAX, Math.max(ZOOM_MIN, view.scale * Math.exp(-ZOOM_RATE * wheelDelta)));
  const at = toGraph(view, pointer);
  return { scale, x: pointer.x - at.x * scale, y: pointer.y - at.y * scale };
}

export const isDrag = (from: Point, to: Point): boolean =>
  Math.hypot(to.x - from.x, to.y - from.y) > DRAG_THRESHOLD;

const TAU = Math.PI * 2;
const frac = (value: number): number => value % 1;

/** Where node `index` floats around its layout position at `seconds`. */
export function orbitOffset(index: number, seconds: number): Point {
  const phase = (1.7 * index) % TAU;
  const speed = 0.6 + frac(0.37 * index) * 0.8;
  const amplitude = 1.6 + frac(0.53 * index) * 1.4;
  const angle = phase + seconds * speed;
  return { x: Math.cos(angle) * amplitude, y: Math.sin(angle * 0.9) * amplitude };
}

/** Longest frame step a pulse takes, so a stalled frame does not make them jump. */
const PULSE_MAX_STEP = 0.05;

export const pulseStart = (index: number): number => frac(0.27 * index);

/** Pulse positions (0..1 along each edge) after a frame of `seconds`. */
export function advancePulses(positions: Float64Array, seconds: number): void {
  const step = Math.min(Math.max(seconds, 0), PULSE_MAX_STEP);
  for (let i = 0; i < positions.length; i++) {
    const next = (positions[i] ?? 0) + (0.18 + frac(0.31 * i) * 0.12) * step;
    positions[i] = next >= 1 ? next - 1 : next;
  }
}

/**
 * The hovered node (else the selected one) with its neighbours; null when neither is set,
 * meaning every node stands out.
 */
export function highlightedNodes(
  edges: readonly (readonly [number, number])[],
  hovered: number | null,
  selected: number | null,
): Set<number> | null {
  const focus = hovered ?? selected;
  if (focus === null) return null;
  const set = new Set([focus]);
  for (const [source, target] of edges) {
    if (source === focus) set.add(target);
    if (target === focus) set.add(source);
  }
  return set;
}

/** Label size in graph units: 11 screen pixels, until far zoomed out labels shrink with the graph. */
export const labelSize = (scale: number): number => Math.min(11 / scale, 14);
