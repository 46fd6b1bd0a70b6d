import { useEffect, useRef, type CSSProperties } from "react";

import {
  AMBIENT_VARIANTS,
  DOT_RADIUS,
  GLOWS,
  LINK_ALPHA_STEPS,
  PULSE_GLOW,
  PULSE_RADIUS,
  advanceDots,
  advancePulses,
  createLinks,
  createPulses,
  dotCount,
  findLinks,
  glowCentres,
  linkAlphaStep,
  motionFactor,
  placeDots,
  pulseIntensity,
  startPulses,
  stepAlpha,
  type AmbientVariant,
  type AmbientVariantName,
  type Dots,
  type Pointer,
} from "./ambient";

// Without a GPU the web view rasterises and composites every frame in software. A frame that
// changes the whole window, as a drifting network does, costs some 15 ms of CPU however little
// is drawn (whatever lies under and over the canvas is repainted too): about 20 % of a core at
// 12 frames per second, and still over 2 % at one. So the scene runs at 12 fps (the dots drift
// 7–14 px/s, about a pixel a frame, and the simulation follows real elapsed time, so speeds stay
// true), and only while the user is around: for a few seconds after the pointer moves over the
// view, after which it eases to a stop and costs nothing until the next move.

/** Time between drawn frames while the scene moves. */
export const AMBIENT_FRAME_INTERVAL_MS = 1000 / 12;
/** How long the scene moves after the pointer last moved over it (or the view appeared). */
export const AMBIENT_ACTIVE_MS = 4000;
/** The last part of that time, over which the motion eases to a stop. */
export const AMBIENT_SETTLE_MS = 1500;
/**
 * The glows move a few pixels per second and are very soft, so their layer is redrawn only
 * this often, at a fraction of the canvas resolution, and scaled up onto each frame.
 */
export const AMBIENT_GLOW_INTERVAL_MS = 1000;
const GLOW_LAYER_SCALE = 1 / 8;
const MAX_DPR = 2;
const MEASURE_DELAYS_MS = [150, 500] as const;
/** Elapsed time beyond this (a stalled page) is not caught up. */
const MAX_CATCH_UP_S = 0.25;

const DOT_FALLBACK = "#7d8590";
const ACCENT_FALLBACK = "#ff6b35";
const THEME_ATTRIBUTES = ["style", "class", "data-theme"];
const REDUCED_MOTION = "(prefers-reduced-motion: reduce)";
const ACTIVITY_EVENTS = ["pointermove", "pointerdown", "wheel"] as const;

const CANVAS_STYLE: CSSProperties = {
  position: "absolute",
  inset: 0,
  width: "100%",
  height: "100%",
  display: "block",
  pointerEvents: "none",
  zIndex: 0,
};

/**
 * Drifting dots and soft glows behind a view. The nearest positioned container holds it;
 * content meant to sit above it needs its own stacking (position and z-index above 0).
 */
export function AmbientBackground({ variant }: { variant: AmbientVariantName }) {
  const ref = useRef<HTMLCanvasElement>(null);
  useEffect(() => {
    const canvas = ref.current;
    return canvas ? runAmbient(canvas, variant) : undefined;
  }, [variant]);
  return <canvas ref={ref} className="hv-ambient" aria-hidden="true" style={CANVAS_STYLE} />;
}

function themeColour(style: CSSStyleDeclaration, name: string, fallback: string): string {
  return style.getPropertyValue(name).trim() || fallback;
}

function newCanvas(width: number, height: number): HTMLCanvasElement {
  const c = document.createElement("canvas");
  c.width = Math.max(1, width);
  c.height = Math.max(1, height);
  return c;
}

interface Sprite {
  canvas: HTMLCanvasElement;
  /** Half the side, in CSS pixels. */
  half: number;
}

/**
 * A dot with its glow, drawn once at device resolution so that frames only copy it: a canvas
 * shadow blur on every dot of every frame is far too slow without a GPU.
 */
function dotSprite(colour: string, radius: number, glow: number, dpr: number): Sprite | null {
  const half = radius + glow * 1.5 + 1;
  const size = Math.ceil(half * 2 * dpr);
  const canvas = newCanvas(size, size);
  const ctx = canvas.getContext("2d");
  if (!ctx) return null;
  ctx.fillStyle = colour;
  if (glow > 0) {
    ctx.shadowColor = colour;
    ctx.shadowBlur = glow * dpr;
  }
  ctx.beginPath();
  ctx.arc(size / 2, size / 2, radius * dpr, 0, Math.PI * 2);
  ctx.fill();
  return { canvas, half };
}

/** Starts drawing into `canvas`; returns the function that stops it (safe to call twice). */
export function runAmbient(canvas: HTMLCanvasElement, variantName: AmbientVariantName) {
  const ctx = canvas.getContext("2d");
  if (!ctx) return () => {};
  const variant: AmbientVariant = AMBIENT_VARIANTS[variantName];
  const container = canvas.parentElement ?? canvas;
  const root = document.documentElement;
  const hasDots = variant.maxDots > 0;
  // With nothing but the glows on screen there is nothing to draw between glow updates.
  const frameInterval = hasDots ? AMBIENT_FRAME_INTERVAL_MS : AMBIENT_GLOW_INTERVAL_MS;

  let disposed = false;
  let width = 0;
  let height = 0;
  let dpr = 1;
  let dots: Dots = placeDots(0, 0, 0);
  let links = createLinks(0);
  const pulses = createPulses(variant.maxPulses);
  const centres = new Float64Array(GLOWS.length * 2);
  let frameNo = 0;
  /** Seconds the scene has run; it stands still while settled. */
  let sceneTime = 0;

  let dotColour = DOT_FALLBACK;
  let accentColour = ACCENT_FALLBACK;
  let dotImage: Sprite | null = null;
  let pulseImage: Sprite | null = null;
  // The pulse with its glow, drawn shrunk as the pulse fades, under the plain pulse dot.
  let haloImage: Sprite | null = null;
  let spriteDpr = 0;
  const glowLayer = newCanvas(1, 1);
  const glowCtx = glowLayer.getContext("2d");
  let glowDrawnAt = -Infinity;

  const pointer: Pointer = { x: 0, y: 0 };
  let pointerIn = false;
  let pointerMoved = false;
  let clientX = 0;
  let clientY = 0;
  let lastActivity = performance.now();

  const motionQuery = typeof matchMedia === "function" ? matchMedia(REDUCED_MOTION) : null;
  let reduced = motionQuery?.matches ?? false;

  let timer: ReturnType<typeof setTimeout> | undefined;
  let raf = 0;
  let measureRaf = 0;
  const measureTimers: ReturnType<typeof setTimeout>[] = [];
  let lastFrame = -1;

  function readColours(): boolean {
    const style = getComputedStyle(root);
    const dot = themeColour(style, "--hv-text-2", DOT_FALLBACK);
    const accent = themeColour(style, "--hv-accent-orange", ACCENT_FALLBACK);
    const changed = dot !== dotColour || accent !== accentColour;
    dotColour = dot;
    accentColour = accent;
    return changed;
  }

  function buildSprites(): void {
    const withPulses = variant.maxPulses > 0;
    dotImage = hasDots ? dotSprite(dotColour, DOT_RADIUS, variant.dotGlow, dpr) : null;
    pulseImage = withPulses ? dotSprite(accentColour, PULSE_RADIUS, 0, dpr) : null;
    haloImage = withPulses ? dotSprite(accentColour, PULSE_RADIUS, PULSE_GLOW, dpr) : null;
    spriteDpr = dpr;
    glowDrawnAt = -Infinity;
  }

  // The three glows as white alpha, then tinted in one pass, so the gradients fade to
  // transparent without passing through another colour.
  function drawGlowLayer(): void {
    if (!glowCtx) return;
    const lw = glowLayer.width;
    const lh = glowLayer.height;
    const scale = lw / Math.max(1, width);
    glowCentres(sceneTime, width, height, centres);
    glowCtx.globalCompositeOperation = "source-over";
    glowCtx.clearRect(0, 0, lw, lh);
    const side = Math.max(width, height) * scale;
    for (let i = 0; i < GLOWS.length; i++) {
      const g = GLOWS[i]!;
      const x = centres[i * 2]! * scale;
      const y = centres[i * 2 + 1]! * scale;
      const gradient = glowCtx.createRadialGradient(x, y, 0, x, y, Math.max(1, g.size * side));
      gradient.addColorStop(0, "rgba(255,255,255,1)");
      gradient.addColorStop(1, "rgba(255,255,255,0)");
      glowCtx.globalAlpha = g.alpha;
      glowCtx.fillStyle = gradient;
      glowCtx.fillRect(0, 0, lw, lh);
    }
    glowCtx.globalAlpha = 1;
    glowCtx.globalCompositeOperation = "source-in";
    glowCtx.fillStyle = accentColour;
    glowCtx.fillRect(0, 0, lw, lh);
    glowCtx.globalCompositeOperation = "source-over";
  }

  function drawLinks(): void {
    if (!ctx || variant.lineAlpha <= 0 || links.count === 0) return;
    const { x, y } = dots;
    ctx.strokeStyle = dotColour;
    ctx.lineWidth = 1;
    // One path per alpha step instead of one stroke per link.
    for (let step = 0; step < LINK_ALPHA_STEPS; step++) {
      let any = false;
      ctx.beginPath();
      for (let i = 0; i < links.count; i++) {
        if (linkAlphaStep(links.strength[i]!) !== step) continue;
        const a = links.a[i]!;
        const b = links.b[i]!;
        ctx.moveTo(x[a]!, y[a]!);
        ctx.lineTo(x[b]!, y[b]!);
        any = true;
      }
      if (!any) continue;
      ctx.globalAlpha = stepAlpha(step, variant);
      ctx.stroke();
    }
  }

  function drawPulses(): void {
    if (!ctx || !pulseImage || !haloImage) return;
    const { x, y } = dots;
    for (let p = 0; p < pulses.count; p++) {
      const a = pulses.from[p]!;
      const b = pulses.to[p]!;
      const progress = pulses.progress[p]!;
      const s = pulseIntensity(progress);
      const px = x[a]! + (x[b]! - x[a]!) * progress;
      const py = y[a]! + (y[b]! - y[a]!) * progress;
      ctx.globalAlpha = variant.pulseAlpha * s;
      const h = haloImage.half * s;
      ctx.drawImage(haloImage.canvas, px - h, py - h, h * 2, h * 2);
      const c = pulseImage.half;
      ctx.drawImage(pulseImage.canvas, px - c, py - c, c * 2, c * 2);
    }
  }

  function draw(now: number): void {
    if (!ctx || width <= 0 || height <= 0) return;
    if (now - glowDrawnAt >= AMBIENT_GLOW_INTERVAL_MS) {
      drawGlowLayer();
      glowDrawnAt = now;
    }
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.globalAlpha = 1;
    ctx.clearRect(0, 0, canvas.width, canvas.height);
    if (glowCtx) ctx.drawImage(glowLayer, 0, 0, canvas.width, canvas.height);
    if (!hasDots) return;
    ctx.setTransform(dpr, 0, 0, dpr, 0, 0);
    drawLinks();
    if (dotImage) {
      const { canvas: img, half } = dotImage;
      const { x, y } = dots;
      ctx.globalAlpha = variant.dotAlpha;
      for (let i = 0; i < dots.count; i++) {
        ctx.drawImage(img, x[i]! - half, y[i]! - half, half * 2, half * 2);
      }
    }
    drawPulses();
    ctx.globalAlpha = 1;
  }

  /** The scene as it stands, without pulses: under reduced motion, and once settled. */
  function stillFrame(): void {
    pulses.count = 0;
    findLinks(dots, links);
    glowDrawnAt = -Infinity;
    draw(performance.now());
  }

  function pointerInCanvas(): Pointer | null {
    if (!variant.cursor || !pointerIn) return null;
    if (pointerMoved) {
      const rect = canvas.getBoundingClientRect();
      pointer.x = clientX - rect.left;
      pointer.y = clientY - rect.top;
      pointerMoved = false;
    }
    return pointer;
  }

  function frame(now: number): void {
    raf = 0;
    if (disposed) return;
    const elapsed = lastFrame < 0 ? 0 : Math.min(MAX_CATCH_UP_S, (now - lastFrame) / 1000);
    lastFrame = now;
    const speed = motionFactor(now - lastActivity, AMBIENT_ACTIVE_MS, AMBIENT_SETTLE_MS);
    if (speed === 0) {
      // Settled: leave the scene on screen and wait for the pointer.
      if (pulses.count > 0) stillFrame();
      lastFrame = -1;
      return;
    }
    sceneTime += elapsed * speed;
    if (hasDots) {
      advanceDots(dots, elapsed * speed, width, height, pointerInCanvas(), variant);
      // Pulses run at their own pace and stop starting once the scene slows, so the few in
      // flight finish before it stands still.
      advancePulses(pulses, elapsed, dots);
      findLinks(dots, links);
      if (speed === 1) startPulses(links, dots, pulses, variant, now, frameNo++ * 7919);
    }
    draw(now);
    schedule(Math.max(0, now + frameInterval - performance.now()));
  }

  // Waiting on a timer rather than on animation frames leaves the page idle in between.
  function schedule(delay: number): void {
    if (disposed || reduced || document.hidden || timer !== undefined || raf !== 0) return;
    timer = setTimeout(onTimer, delay);
  }

  function onTimer(): void {
    timer = undefined;
    if (disposed || reduced || document.hidden) return;
    raf = requestAnimationFrame(frame);
  }

  function stopLoop(): void {
    if (timer !== undefined) clearTimeout(timer);
    timer = undefined;
    if (raf !== 0) cancelAnimationFrame(raf);
    raf = 0;
    lastFrame = -1;
  }

  /** Sets the scene moving again (or keeps it moving) for AMBIENT_ACTIVE_MS. */
  function wake(): void {
    lastActivity = performance.now();
    schedule(0);
  }

  function measure(): void {
    if (disposed) return;
    const w = container.clientWidth;
    const h = container.clientHeight;
    const ratio = Math.min(MAX_DPR, Math.max(1, window.devicePixelRatio || 1));
    if (w === width && h === height && ratio === dpr) return;
    width = w;
    height = h;
    dpr = ratio;
    canvas.width = Math.round(w * ratio);
    canvas.height = Math.round(h * ratio);
    glowLayer.width = Math.max(1, Math.ceil(w * ratio * GLOW_LAYER_SCALE));
    glowLayer.height = Math.max(1, Math.ceil(h * ratio * GLOW_LAYER_SCALE));
    glowDrawnAt = -Infinity;
    const n = dotCount(w, h, variant);
    if (n !== dots.x.length) links = createLinks(n);
    dots = placeDots(n, w, h);
    pulses.count = 0;
    if (spriteDpr !== dpr) buildSprites();
    if (reduced) stillFrame();
    else wake();
  }

  function onThemeChange(): void {
    if (!readColours()) return;
    buildSprites();
    // A running loop picks the new colours up on its next frame.
    if (timer === undefined && raf === 0) stillFrame();
  }

  function onMotionChange(): void {
    reduced = motionQuery?.matches ?? false;
    if (reduced) {
      stopLoop();
      stillFrame();
    } else {
      wake();
    }
  }

  function onVisibility(): void {
    if (document.hidden) {
      stopLoop();
      return;
    }
    measure();
    wake();
  }

  function onActivity(e: Event): void {
    if (e.type === "pointermove" && variant.cursor) {
      const p = e as PointerEvent;
      clientX = p.clientX;
      clientY = p.clientY;
      pointerIn = true;
      pointerMoved = true;
    }
    wake();
  }

  function onPointerLeave(): void {
    pointerIn = false;
  }

  readColours();
  const themeObserver =
    typeof MutationObserver === "function" ? new MutationObserver(onThemeChange) : null;
  themeObserver?.observe(root, { attributes: true, attributeFilter: THEME_ATTRIBUTES });
  const resizeObserver =
    typeof ResizeObserver === "function" ? new ResizeObserver(() => measure()) : null;
  resizeObserver?.observe(container);
  motionQuery?.addEventListener("change", onMotionChange);
  document.addEventListener("visibilitychange", onVisibility);
  // The canvas itself takes no pointer events; its container sees those of everything on it.
  for (const type of ACTIVITY_EVENTS) {
    container.addEventListener(type, onActivity, { passive: true });
  }
  container.addEventListener("pointerleave", onPointerLeave);

  measure();
  if (!document.hidden) {
    measureRaf = requestAnimationFrame(() => {
      measureRaf = 0;
      measure();
    });
  }
  for (const delay of MEASURE_DELAYS_MS) measureTimers.push(setTimeout(measure, delay));
  wake();

  return () => {
    if (disposed) return;
    disposed = true;
    stopLoop();
    if (measureRaf !== 0) cancelAnimationFrame(measureRaf);
    measureRaf = 0;
    for (const t of measureTimers) clearTimeout(t);
    measureTimers.length = 0;
    themeObserver?.disconnect();
    resizeObserver?.disconnect();
    motionQuery?.removeEventListener("change", onMotionChange);
    document.removeEventListener("visibilitychange", onVisibility);
    for (const type of ACTIVITY_EVENTS) container.removeEventListener(type, onActivity);
    container.removeEventListener("pointerleave", onPointerLeave);
  };
}
