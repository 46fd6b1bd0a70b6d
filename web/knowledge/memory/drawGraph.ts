// Paints a graph scene on a 2D canvas. Shapes that look alike go into one path and one fill,
// and only the one or two raised nodes get a real blurred halo (a pre-drawn sprite): a
// graph of thousands of notes repaints every frame.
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
const ALPHA_STEPS = 6;

function circle(path: Path2D, x: number, y: number, radius: number): void {
  path.moveTo(x + radius, y);
  path.arc(x, y, radius, 0, Math.PI * 2);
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

  // Edges: two strokes in all, one per look.
  ctx.lineWidth = 1 / view.scale;
  for (const [lookLit, colour, alpha] of [[false, colours.border, 0.12], [true, colours.accent, 0.45]] as const) {
    ctx.beginPath();
    for (const edge of edges) {
      if (edgeLit(edge) !== lookLit) continue;
      const a = drawn[edge[0]]!;
      const b = drawn[edge[1]]!;
      ctx.moveTo(a.x, a.y);
      ctx.lineTo(b.x, b.y);
    }
    ctx.globalAlpha = alpha;
    ctx.strokeStyle = colour;
    ctx.stroke();
  }

  // Pulses ride the highlighted edges only. Their opacities are rounded to a few steps so
  // that thousands of them take a handful of fills.
  const pulseRadius = PULSE_RADIUS / view.scale;
  const dots = Array.from({ length: ALPHA_STEPS }, () => new Path2D());
  const glows = Array.from({ length: ALPHA_STEPS }, () => new Path2D());
  edges.forEach((edge, i) => {
    if (!edgeLit(edge)) return;
    const t = scene.pulses[i] ?? 0;
    const step = Math.min(ALPHA_STEPS - 1, Math.floor(Math.sin(Math.PI * t) * ALPHA_STEPS));
    const a = drawn[edge[0]]!;
    const b = drawn[edge[1]]!;
    const x = a.x + (b.x - a.x) * t;
    const y = a.y + (b.y - a.y) * t;
    circle(dots[step]!, x, y, pulseRadius);
    circle(glows[step]!, x, y, pulseRadius * 2.4);
  });
  ctx.fillStyle = colours.accent;
  for (let step = 0; step < ALPHA_STEPS; step++) {
    const alpha = 0.85 * ((step + 0.5) / ALPHA_STEPS);
    ctx.globalAlpha = alpha * 0.22;
    ctx.fill(glows[step]!);
    ctx.globalAlpha = alpha;
    ctx.fill(dots[step]!);
  }

  // Plain nodes in four fills (halo and disc, lit and dimmed); the selected and hovered
  // ones on top, each with a blurred halo.
  const plain = [new Path2D(), new Path2D()];
  const plainHalo = [new Path2D(), new Path2D()];
  const raised: number[] = [];
  for (let i = 0; i < drawn.length; i++) {
    if (i === scene.selected || i === scene.hovered) {
      raised.push(i);
      continue;
    }
    const p = drawn[i]!;
    const group = isLit(i) ? 0 : 1;
    circle(plain[group]!, p.x, p.y, 6);
    circle(plainHalo[group]!, p.x, p.y, 6 + 4);
  }
  ctx.fillStyle = colours.node;
  for (const group of [0, 1]) {
    const opacity = group === 0 ? 1 : DIMMED;
    ctx.globalAlpha = opacity * 0.07;
    ctx.fill(plainHalo[group]!);
    ctx.globalAlpha = opacity;
    ctx.fill(plain[group]!);
  }
  for (const i of raised) {
    const p = drawn[i]!;
    const radius = nodeRadius(scene, i);
    const selected = i === scene.selected;
    const fill = selected ? colours.accent : colours.node;
    const opacity = isLit(i) ? 1 : DIMMED;
    ctx.globalAlpha = opacity * 0.18;
    stamp(ctx, softDisc(fill), p.x, p.y, (radius + 4) * 1.6);
    ctx.globalAlpha = opacity;
    ctx.beginPath();
    ctx.arc(p.x, p.y, radius, 0, Math.PI * 2);
    ctx.fillStyle = fill;
    ctx.fill();
    if (selected) {
      ctx.lineWidth = 2;
      ctx.strokeStyle = colours.accent;
      ctx.stroke();
    }
  }

  // Labels, lit ones and dimmed ones each at one opacity.
  ctx.font = `${labelSize(view.scale)}px ${colours.font}`;
  ctx.fillStyle = colours.node;
  for (const group of [0, 1]) {
    ctx.globalAlpha = group === 0 ? 1 : DIMMED;
    for (let i = 0; i < drawn.length; i++) {
      if ((isLit(i) ? 0 : 1) !== group) continue;
      const p = drawn[i]!;
      ctx.fillText(titles[i] ?? "", p.x + nodeRadius(scene, i) + 4, p.y + 4);
    }
  }
  ctx.globalAlpha = 1;
}
