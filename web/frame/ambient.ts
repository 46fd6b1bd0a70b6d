// The drifting dot network behind the home view, the wizard and the side panels: variants,
// placement, motion, glows, links and pulses. Pure numbers only; the canvas lives in
// AmbientBackground.tsx. Every per-frame function writes into buffers it is given, so a frame
// allocates nothing.

export type AmbientVariantName = "hero" | "panel" | "fog";

export interface AmbientVariant {
  /** Dots per CSS pixel². */
  readonly density: number;
  readonly maxDots: number;
  readonly minDots: number;
  readonly lineAlpha: number;
  readonly dotAlpha: number;
  readonly pulseAlpha: number;
  readonly maxPulses: number;
  /** Blur radius of a dot's glow, in CSS pixels. */
  readonly dotGlow: number;
  /** Whether the pointer pulls dots toward it. */
  readonly cursor: boolean;
}

export const AMBIENT_VARIANTS: Readonly<Record<AmbientVariantName, AmbientVariant>> = {
  hero: {
    density: 1 / 9000,
    maxDots: 130,
    minDots: 48,
    lineAlpha: 0.22,
    dotAlpha: 0.6,
    pulseAlpha: 0.8,
    maxPulses: 22,
    dotGlow: 6,
    cursor: true,
  },
  panel: {
    density: 1 / 22000,
    maxDots: 46,
    minDots: 14,
    lineAlpha: 0.12,
    dotAlpha: 0.34,
    pulseAlpha: 0.5,
    maxPulses: 8,
    dotGlow: 4,
    cursor: false,
  },
  // Glows only.
  fog: {
    density: 0,
    maxDots: 0,
    minDots: 0,
    lineAlpha: 0,
    dotAlpha: 0,
    pulseAlpha: 0,
    maxPulses: 0,
    dotGlow: 0,
    cursor: false,
  },
};

/** Pixels per second at which a dot is set off. */
export const BASE_SPEED = 14;
/** Dots never slow below this, so the network keeps drifting. */
export const MIN_SPEED = BASE_SPEED / 2;
/** The longest time one simulation step may cover, in seconds. */
export const MAX_STEP = 0.05;
/** How far past an edge a dot goes before it reappears on the other side. */
export const WRAP_MARGIN = 10;
export const POINTER_RADIUS = 180;
/** Pull toward the pointer at zero distance, in px/s². */
export const POINTER_PULL = 16;
/** Velocity kept per 1/60 s. */
export const DAMPING = 0.985;
/** Dots closer than this are linked. */
export const LINK_DISTANCE = 130;
/** A link must be at least this strong to carry a pulse. */
export const PULSE_MIN_STRENGTH = 0.4;
/** Link alphas are drawn in this many steps, one stroke per step. */
export const LINK_ALPHA_STEPS = 8;
/** Radii in CSS pixels. */
export const DOT_RADIUS = 1.7;
export const PULSE_RADIUS = 2.1;
export const PULSE_GLOW = 10;

/** Fraction of sin(n × 127.1 + 311.7) × 43758.5453: a fixed pseudo-random number in [0, 1). */
export function hash(n: number): number {
  const v = Math.sin(n * 127.1 + 311.7) * 43758.5453;
  const f = v - Math.floor(v);
  // A tiny negative v rounds up to exactly 1.
  return f < 1 ? f : 0;
}

/** Dots for a canvas of this CSS size; none when the canvas has no area. */
export function dotCount(width: number, height: number, variant: AmbientVariant): number {
  if (!(width > 0 && height > 0) || !Number.isFinite(width * height)) return 0;
  const n = Math.round(width * height * variant.density);
  return Math.min(variant.maxDots, Math.max(variant.minDots, n));
}

/** Structure of arrays: dot i is at (x[i], y[i]) moving at (vx[i], vy[i]) px/s. */
export interface Dots {
  count: number;
  readonly x: Float64Array;
  readonly y: Float64Array;
  readonly vx: Float64Array;
  readonly vy: Float64Array;
}

export function createDots(capacity: number): Dots {
  return {
    count: 0,
    x: new Float64Array(capacity),
    y: new Float64Array(capacity),
    vx: new Float64Array(capacity),
    vy: new Float64Array(capacity),
  };
}

/**
 * Lays `count` dots on a grid roughly as square as the canvas, each moved by up to ±0.4 of a
 * cell and set off at the base speed in a fixed direction.
 */
export function placeDots(count: number, width: number, height: number): Dots {
  const n = width > 0 && height > 0 ? Math.max(0, Math.floor(count)) : 0;
  const dots = createDots(n);
  if (n === 0) return dots;
  const cols = Math.max(1, Math.round(Math.sqrt((n * width) / height)));
  const rows = Math.ceil(n / cols);
  const cellW = width / cols;
  const cellH = height / rows;
  for (let i = 0; i < n; i++) {
    const col = i % cols;
    const row = Math.floor(i / cols);
    dots.x[i] = (col + 0.5 + (hash(i + 1) - 0.5) * 0.8) * cellW;
    dots.y[i] = (row + 0.5 + (hash(i + 101) - 0.5) * 0.8) * cellH;
    const angle = hash(i + 7) * Math.PI * 2;
    dots.vx[i] = Math.cos(angle) * BASE_SPEED;
    dots.vy[i] = Math.sin(angle) * BASE_SPEED;
  }
  dots.count = n;
  return dots;
}

export interface Pointer {
  x: number;
  y: number;
}

/** One simulation step of at most MAX_STEP seconds. */
export function stepDots(
  dots: Dots,
  dt: number,
  width: number,
  height: number,
  pointer: Pointer | null,
  variant: AmbientVariant,
): void {
  const step = Math.min(MAX_STEP, Math.max(0, dt));
  if (step === 0) return;
  const damping = Math.pow(DAMPING, step * 60);
  const pull = variant.cursor ? pointer : null;
  const { x, y, vx, vy } = dots;
  for (let i = 0; i < dots.count; i++) {
    let px = x[i]! + vx[i]! * step;
    let py = y[i]! + vy[i]! * step;
    if (px < -WRAP_MARGIN) px = width + WRAP_MARGIN;
    else if (px > width + WRAP_MARGIN) px = -WRAP_MARGIN;
    if (py < -WRAP_MARGIN) py = height + WRAP_MARGIN;
    else if (py > height + WRAP_MARGIN) py = -WRAP_MARGIN;
    x[i] = px;
    y[i] = py;

    let ux = vx[i]!;
    let uy = vy[i]!;
    if (pull) {
      const dx = pull.x - px;
      const dy = pull.y - py;
      const d = Math.sqrt(dx * dx + dy * dy);
      if (d > 0 && d < POINTER_RADIUS) {
        const a = (1 - d / POINTER_RADIUS) * POINTER_PULL * step;
        ux += (dx / d) * a;
        uy += (dy / d) * a;
      }
    }
    ux *= damping;
    uy *= damping;
    const speed = Math.sqrt(ux * ux + uy * uy);
    if (speed < MIN_SPEED) {
      if (speed > 0) {
        ux *= MIN_SPEED / speed;
        uy *= MIN_SPEED / speed;
      } else {
        ux = MIN_SPEED;
      }
    }
    vx[i] = ux;
    vy[i] = uy;
  }
}

/**
 * Advances the dots by `elapsed` seconds in equal steps of at most MAX_STEP, so they keep their
 * true speed however seldom frames come. A stall longer than `maxElapsed` is not caught up.
 */
export function advanceDots(
  dots: Dots,
  elapsed: number,
  width: number,
  height: number,
  pointer: Pointer | null,
  variant: AmbientVariant,
  maxElapsed = 0.25,
): void {
  const total = Math.min(maxElapsed, Math.max(0, elapsed));
  if (!(total > 0)) return;
  const steps = Math.ceil(total / MAX_STEP);
  const dt = total / steps;
  for (let s = 0; s < steps; s++) stepDots(dots, dt, width, height, pointer, variant);
}

export interface Glow {
  /** Angular speeds of the centre's x and y, radians per second. */
  readonly xs: number;
  readonly ys: number;
  readonly phase: number;
  /** How far the centre swings from the middle, as a fraction of the side. */
  readonly range: number;
  /** Radius as a fraction of the larger side. */
  readonly size: number;
  readonly alpha: number;
}

export const GLOWS: readonly Glow[] = [
  { xs: 0.013, ys: 0.017, phase: 0, range: 0.28, size: 0.75, alpha: 0.05 },
  { xs: -0.011, ys: 0.015, phase: 2.1, range: 0.32, size: 0.6, alpha: 0.04 },
  { xs: 0.009, ys: -0.012, phase: 4.3, range: 0.24, size: 0.9, alpha: 0.035 },
];

/** Centres of the glows at `t` seconds as [x0, y0, x1, y1, x2, y2], written into `out`. */
export function glowCentres(
  t: number,
  width: number,
  height: number,
  out: Float64Array = new Float64Array(GLOWS.length * 2),
): Float64Array {
  for (let i = 0; i < GLOWS.length; i++) {
    const g = GLOWS[i]!;
    out[i * 2] = (0.5 + Math.cos(t * g.xs + g.phase) * g.range) * width;
    out[i * 2 + 1] = (0.5 + Math.sin(t * g.ys + g.phase) * g.range) * height;
  }
  return out;
}

/** 1 for touching dots, falling to 0 at LINK_DISTANCE and beyond. */
export function linkStrength(distance: number): number {
  return distance < LINK_DISTANCE ? 1 - distance / LINK_DISTANCE : 0;
}

export function linkAlpha(distance: number, variant: AmbientVariant): number {
  return variant.lineAlpha * linkStrength(distance);
}

/** Which of the LINK_ALPHA_STEPS alpha steps a link of this strength is drawn with. */
export function linkAlphaStep(strength: number): number {
  return Math.min(LINK_ALPHA_STEPS - 1, Math.max(0, Math.floor(strength * LINK_ALPHA_STEPS)));
}

/** The alpha that every link in one step is drawn with: the step's middle. */
export function stepAlpha(step: number, variant: AmbientVariant): number {
  return (variant.lineAlpha * (step + 0.5)) / LINK_ALPHA_STEPS;
}

/** Links of the current frame: pair (a[i], b[i]) with its strength. */
export interface Links {
  count: number;
  readonly a: Int32Array;
  readonly b: Int32Array;
  readonly strength: Float64Array;
}

export function createLinks(dotCapacity: number): Links {
  const pairs = Math.max(0, (dotCapacity * (dotCapacity - 1)) / 2);
  return {
    count: 0,
    a: new Int32Array(pairs),
    b: new Int32Array(pairs),
    strength: new Float64Array(pairs),
  };
}

/** Fills `links` with every pair of dots closer than LINK_DISTANCE. */
export function findLinks(dots: Dots, links: Links): void {
  const { x, y } = dots;
  const limit2 = LINK_DISTANCE * LINK_DISTANCE;
  const capacity = links.a.length;
  let n = 0;
  for (let i = 0; i < dots.count && n < capacity; i++) {
    const xi = x[i]!;
    const yi = y[i]!;
    for (let j = i + 1; j < dots.count; j++) {
      const dx = x[j]! - xi;
      const dy = y[j]! - yi;
      const d2 = dx * dx + dy * dy;
      if (d2 >= limit2) continue;
      links.a[n] = i;
      links.b[n] = j;
      links.strength[n] = linkStrength(Math.sqrt(d2));
      if (++n === capacity) break;
    }
  }
  links.count = n;
}

/** Whether a pulse starts on the link from a dot at x `xa` to a dot at y `yb`. */
export function pulseStarts(
  strength: number,
  activePulses: number,
  maxPulses: number,
  xa: number,
  yb: number,
  timeMs: number,
): boolean {
  if (strength <= PULSE_MIN_STRENGTH || activePulses >= maxPulses) return false;
  return (Math.sin(xa * 12.9898 + yb * 78.233 + timeMs * 0.0007) + 1) / 2 < 0.02;
}

/** Share of its link a pulse covers per second. */
export function pulseSpeed(strength: number): number {
  return 0.5 + strength * 0.6;
}

/** Brightness of a pulse along its way: 0 at both ends, 1 halfway. */
export function pulseIntensity(progress: number): number {
  return Math.sin(Math.PI * Math.min(1, Math.max(0, progress)));
}

/** Pulses in flight: from dot `from[i]` toward dot `to[i]`, `progress[i]` of the way. */
export interface Pulses {
  count: number;
  readonly from: Int32Array;
  readonly to: Int32Array;
  readonly progress: Float64Array;
  readonly speed: Float64Array;
}

export function createPulses(capacity: number): Pulses {
  return {
    count: 0,
    from: new Int32Array(capacity),
    to: new Int32Array(capacity),
    progress: new Float64Array(capacity),
    speed: new Float64Array(capacity),
  };
}

/**
 * Starts pulses on this frame's links, up to the variant's (and the buffer's) limit. The scan
 * begins at link `first` (wrapping round), so that a caller turning it each frame spreads the
 * pulses over the whole network; a link carries one pulse at a time.
 */
export function startPulses(
  links: Links,
  dots: Dots,
  pulses: Pulses,
  variant: AmbientVariant,
  timeMs: number,
  first = 0,
): void {
  const max = Math.min(variant.maxPulses, pulses.from.length);
  const n = links.count;
  const offset = n > 0 ? Math.abs(Math.floor(first)) % n : 0;
  for (let k = 0; k < n && pulses.count < max; k++) {
    const i = (k + offset) % n;
    const a = links.a[i]!;
    const b = links.b[i]!;
    const s = links.strength[i]!;
    if (!pulseStarts(s, pulses.count, max, dots.x[a]!, dots.y[b]!, timeMs)) continue;
    if (carriesPulse(pulses, a, b)) continue;
    const p = pulses.count++;
    pulses.from[p] = a;
    pulses.to[p] = b;
    pulses.progress[p] = 0;
    pulses.speed[p] = pulseSpeed(s);
  }
}

function carriesPulse(pulses: Pulses, a: number, b: number): boolean {
  for (let p = 0; p < pulses.count; p++) {
    if (pulses.from[p] === a && pulses.to[p] === b) return true;
  }
  return false;
}

/**
 * Moves pulses along by `dt` seconds. A pulse ends on arrival, or when its dots drift apart
 * (or one wraps to the other side), since it would no longer travel along a drawn line.
 */
export function advancePulses(pulses: Pulses, dt: number, dots: Dots): void {
  const limit2 = LINK_DISTANCE * LINK_DISTANCE;
  let i = 0;
  while (i < pulses.count) {
    const a = pulses.from[i]!;
    const b = pulses.to[i]!;
    const progress = pulses.progress[i]! + pulses.speed[i]! * Math.max(0, dt);
    const dx = (dots.x[b] ?? NaN) - (dots.x[a] ?? NaN);
    const dy = (dots.y[b] ?? NaN) - (dots.y[a] ?? NaN);
    const linked = a < dots.count && b < dots.count && dx * dx + dy * dy < limit2;
    if (progress < 1 && linked) {
      pulses.progress[i] = progress;
      i++;
      continue;
    }
    // Swap the last pulse into this slot.
    const last = --pulses.count;
    pulses.from[i] = pulses.from[last]!;
    pulses.to[i] = pulses.to[last]!;
    pulses.progress[i] = pulses.progress[last]!;
    pulses.speed[i] = pulses.speed[last]!;
  }
}

/**
 * How fast the scene runs, `sinceActivity` ms after the user last moved the pointer: full speed
 * for `activeMs`, of which the last `settleMs` ease down to a stop.
 */
export function motionFactor(sinceActivity: number, activeMs: number, settleMs: number): number {
  const left = activeMs - Math.max(0, sinceActivity);
  if (!(left > 0)) return 0;
  if (left >= settleMs || settleMs <= 0) return 1;
  const u = left / settleMs;
  return u * u * (3 - 2 * u);
}
