// Paints a graph scene on a 2D canvas. Soft shapes (halos, pulse glows) are stamped from a
// small pre-drawn sprite, since a blur per node and frame is too slow for large graphs.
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

  // Pulses ride the highlighted edges only.
  const pulseRadius = PULSE_RADIUS / view.scale;
  const glow = softDisc(colours.accent);
  ctx.fillStyle = colours.accent;
  edges.forEach((edge, i) => {
    if (!edgeLit(edge)) return;
    const t = scene.pulses[i] ?? 0;
    const a = drawn[edge[0]]!;
    const b = drawn[edge[1]]!;
    const x = a.x + (b.x - a.x) * t;
    const y = a.y + (b.y - a.y) * t;
    const alpha = 0.85 * Math.sin(Math.PI * t);
    ctx.globalAlpha = alpha * 0.5;
    stamp(ctx, glow, x, y, pulseRadius * 3);
    ctx.globalAlpha = alpha;
    ctx.beginPath();
    ctx.arc(x, y, pulseRadius, 0, Math.PI * 2);
    ctx.fill();
  });

  // Nodes, each with its halo, fill, outline and label.
  const fontSize = labelSize(view.scale);
  ctx.font = `${fontSize}px ${colours.font}`;
  ctx.textBaseline = "alphabetic";
  for (let i = 0; i < drawn.length; i++) {
    const p = drawn[i]!;
    const radius = nodeRadius(scene, i);
    const selected = i === scene.selected;
    const raised = selected || i === scene.hovered;
    const fill = selected ? colours.accent : colours.node;
    const opacity = isLit(i) ? 1 : DIMMED;

    ctx.globalAlpha = opacity * (raised ? 0.18 : 0.07);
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
    ctx.fillStyle = colours.node;
    ctx.fillText(titles[i] ?? "", p.x + radius + 4, p.y + 4);
  }
  ctx.globalAlpha = 1;
}
