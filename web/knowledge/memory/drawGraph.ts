// Paints a graph scene on a 2D canvas, every frame. Measured in WebKit's software canvas:
// one path of thousands of shapes and drawing an image per node are several times slower
// than small pieces, while thousands of single fills cost more than a few dozen paths of a
// hundred shapes each; so discs of one look are filled in such paths, and only the one or
// two raised nodes get a real blurred halo (a pre-drawn sprite).
import type { GraphScene } from "./graphScene";
import { labelSize } from "./graphView";

export interface GraphColours {
  accent: string;
  border: string;
  node: string;
  font: string;
}

const SPRITE_SIZE = 64;
const DIMMED = 0.25;
const PULSE_RADIUS = 2.4;
const SHAPES_PER_PATH = 128;
/** Label widths allowed for, in font sizes, when leaving out labels beyond the view. */
const LABEL_REACH = 40;
/**
 * Beyond this many nodes in view their labels would only cover each other: the raised and
 * highlighted nodes keep theirs, then the most linked ones up to this many.
 */
const MAX_LABELS = 250;
/** Pulse brightness steps: each step's pulses share one fill. */
const PULSE_STEPS = 8;
/** More pulses than this at once are only noise: beyond it, every n-th highlighted edge has one. */
const MAX_PULSES = 600;

function disc(ctx: CanvasRenderingContext2D, x: number, y: number, radius: number): void {
  ctx.beginPath();
  ctx.arc(x, y, radius, 0, Math.PI * 2);
  ctx.fill();
}

/** Fills a disc of `radius` at each point (x, y pairs), in paths of a bounded size. */
function discs(ctx: CanvasRenderingContext2D, points: readonly number[], radius: number): void {
  let shapes = 0;
  ctx.beginPath();
  for (let i = 0; i + 1 < points.length; i += 2) {
    const x = points[i]!;
    const y = points[i + 1]!;
    ctx.moveTo(x + radius, y);
    ctx.arc(x, y, radius, 0, Math.PI * 2);
    if (++shapes % SHAPES_PER_PATH === 0) {
      ctx.fill();
      ctx.beginPath();
    }
  }
  if (shapes % SHAPES_PER_PATH !== 0) ctx.fill();
}

/** Node indices by how many edges they have, most first; worked out once per scene. */
const byDegree = new WeakMap<GraphScene, number[]>();

function mostLinked(scene: GraphScene): number[] {
  let order = byDegree.get(scene);
  if (!order) {
    const degree = new Array<number>(scene.drawn.length).fill(0);
    for (const [a, b] of scene.edges) {
      degree[a] = (degree[a] ?? 0) + 1;
      degree[b] = (degree[b] ?? 0) + 1;
    }
    order = degree.map((_, i) => i).sort((a, b) => degree[b]! - degree[a]! || a - b);
    byDegree.set(scene, order);
  }
  return order;
}

type Sprite = HTMLCanvasElement | OffscreenCanvas;

const sprites = new Map<string, Sprite | null>();

/** A soft disc of `colour`, fading out to its edge. */
function softDisc(colour: string): Sprite | null {
  const cached = sprites.get(colour);
  if (cached !== undefined) return cached;
  let sprite: Sprite | null = null;
  if (typeof OffscreenCanvas !== "undefined") sprite = new OffscreenCanvas(SPRITE_SIZE, SPRITE_SIZE);
  else if (typeof document !== "undefined") {
    sprite = document.createElement("canvas");
    sprite.width = sprite.height = SPRITE_SIZE;
  }
  const ctx = sprite?.getContext("2d") as CanvasRenderingContext2D | OffscreenCanvasRenderingContext2D | null;
  if (ctx) {
    const half = SPRITE_SIZE / 2;
    const gradient = ctx.createRadialGradient(half, half, 0, half, half, half);
    gradient.addColorStop(0, colour);
    gradient.addColorStop(0.45, colour);
    gradient.addColorStop(1, "transparent");
    ctx.fillStyle = gradient;
    ctx.fillRect(0, 0, SPRITE_SIZE, SPRITE_SIZE);
  } else sprite = null;
  sprites.set(colour, sprite);
  return sprite;
}

function stamp(ctx: CanvasRenderingContext2D, sprite: Sprite | null, x: number, y: number, radius: number): void {
  if (sprite) ctx.drawImage(sprite, x - radius, y - radius, radius * 2, radius * 2);
}

const nodeRadius = (scene: GraphScene, i: number): number =>
  i === scene.selected ? 8 : i === scene.hovered ? 7.5 : 6;

export function drawGraph(
  ctx: CanvasRenderingContext2D,
  scene: GraphScene,
  titles: readonly string[],
  colours: GraphColours,
  pixelRatio: number,
): void {
  const { view, drawn, edges } = scene;
  const { width, height } = ctx.canvas;
  ctx.setTransform(1, 0, 0, 1, 0, 0);
  ctx.clearRect(0, 0, width, height);
  const k = view.scale * pixelRatio;
  ctx.setTransform(k, 0, 0, k, view.x * pixelRatio, view.y * pixelRatio);

  const lit = scene.highlighted();
  const isLit = (i: number) => lit === null || lit.has(i);
  const edgeLit = (e: readonly [number, number]) => isLit(e[0]) && isLit(e[1]);

  // Edges in short paths: one long path costs far more to fill than its pieces.
  ctx.lineWidth = 1 / view.scale;
  for (const [lookLit, colour, alpha] of [[false, colours.border, 0.12], [true, colours.accent, 0.45]] as const) {
    ctx.globalAlpha = alpha;
    ctx.strokeStyle = colour;
    let segments = 0;
    ctx.beginPath();
    for (const edge of edges) {
      if (edgeLit(edge) !== lookLit) continue;
      const a = drawn[edge[0]]!;
      const b = drawn[edge[1]]!;
      ctx.moveTo(a.x, a.y);
      ctx.lineTo(b.x, b.y);
      if (++segments % SHAPES_PER_PATH === 0) {
        ctx.stroke();
        ctx.beginPath();
      }
    }
    ctx.stroke();
  }

  // Pulses ride the highlighted edges only (every edge while nothing is highlighted), each
  // a dot in a faint wider disc; pulses of about the same brightness are filled together.
  const pulseRadius = PULSE_RADIUS / view.scale;
  const steps: number[][] = Array.from({ length: PULSE_STEPS }, () => []);
  const litEdges = lit === null ? edges.length : edges.reduce((n, edge) => (edgeLit(edge) ? n + 1 : n), 0);
  const stride = Math.ceil(litEdges / MAX_PULSES);
  let litSeen = 0;
  edges.forEach((edge, i) => {
    if (!edgeLit(edge) || litSeen++ % stride !== 0) return;
    const t = scene.pulses[i] ?? 0;
    const step = Math.round(Math.sin(Math.PI * t) * PULSE_STEPS) - 1;
    if (step < 0) return;
    const a = drawn[edge[0]]!;
    const b = drawn[edge[1]]!;
    steps[Math.min(step, PULSE_STEPS - 1)]!.push(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t);
  });
  ctx.fillStyle = colours.accent;
  steps.forEach((points, step) => {
    if (points.length === 0) return;
    const alpha = (0.85 * (step + 1)) / PULSE_STEPS;
    ctx.globalAlpha = alpha * 0.22;
    discs(ctx, points, pulseRadius * 2.4);
    ctx.globalAlpha = alpha;
    discs(ctx, points, pulseRadius);
  });

  // Nodes: a halo, the disc and, for the selected one, an outline; the raised ones get a
  // blurred halo and are drawn last, on top.
  const raised: number[] = [];
  const plain: [number[], number[]] = [[], []];
  for (let i = 0; i < drawn.length; i++) {
    if (i === scene.selected || i === scene.hovered) {
      raised.push(i);
      continue;
    }
    const p = drawn[i]!;
    plain[isLit(i) ? 1 : 0].push(p.x, p.y);
  }
  ctx.fillStyle = colours.node;
  plain.forEach((points, lit) => {
    const opacity = lit ? 1 : DIMMED;
    ctx.globalAlpha = opacity * 0.07;
    discs(ctx, points, 6 + 4);
    ctx.globalAlpha = opacity;
    discs(ctx, points, 6);
  });
  for (const i of raised) {
    const p = drawn[i]!;
    const radius = nodeRadius(scene, i);
    const selected = i === scene.selected;
    const fill = selected ? colours.accent : colours.node;
    const opacity = isLit(i) ? 1 : DIMMED;
    ctx.globalAlpha = opacity * 0.18;
    stamp(ctx, softDisc(fill), p.x, p.y, (radius + 4) * 1.6);
    ctx.globalAlpha = opacity;
    ctx.fillStyle = fill;
    disc(ctx, p.x, p.y, radius);
    if (selected) {
      ctx.lineWidth = 2;
      ctx.strokeStyle = colours.accent;
      ctx.stroke();
    }
  }

  // Labels of the nodes in view.
  const fontSize = labelSize(view.scale);
  ctx.font = `${fontSize}px ${colours.font}`;
  ctx.fillStyle = colours.node;
  const left = -view.x / view.scale;
  const top = -view.y / view.scale;
  const right = left + width / k;
  const bottom = top + height / k;
  const inView = (i: number): boolean => {
    const p = drawn[i]!;
    // A label runs right of its node; how far is unknown without measuring, so allow plenty.
    return !(p.x > right || p.y - fontSize > bottom || p.y + fontSize < top || p.x + LABEL_REACH * fontSize < left);
  };
  const labelled: number[] = [];
  for (let i = 0; i < drawn.length; i++) if (inView(i)) labelled.push(i);
  let shown = labelled;
  if (labelled.length > MAX_LABELS) {
    const first = new Set<number>(raised);
    if (lit !== null) for (const i of lit) if (first.size < MAX_LABELS && inView(i)) first.add(i);
    for (const i of mostLinked(scene)) {
      if (first.size >= MAX_LABELS) break;
      if (inView(i)) first.add(i);
    }
    // The raised labels last, on top of the rest.
    for (const i of raised) first.delete(i);
    shown = [...first, ...raised];
  }
  for (const i of shown) {
    const p = drawn[i]!;
    ctx.globalAlpha = isLit(i) ? 1 : DIMMED;
    ctx.fillText(titles[i] ?? "", p.x + nodeRadius(scene, i) + 4, p.y + 4);
  }
  ctx.globalAlpha = 1;
}
