import { describe, expect, it } from "vitest";

import {
  AMBIENT_VARIANTS,
  LINK_DISTANCE,
  advanceDots,
  advancePulses,
  createDots,
  createLinks,
  createPulses,
  dotCount,
  findLinks,
  glowCentres,
  hash,
  linkAlpha,
  linkAlphaStep,
  motionFactor,
  placeDots,
  pulseStarts,
  startPulses,
  stepAlpha,
  stepDots,
  type Dots,
} from "./ambient";

const { hero, panel, fog } = AMBIENT_VARIANTS;

/** Dots at the given positions and velocities (px, px/s). */
function dotsAt(...list: [number, number, number, number][]): Dots {
  const dots = createDots(list.length);
  list.forEach(([x, y, vx, vy], i) => {
    dots.x[i] = x;
    dots.y[i] = y;
    dots.vx[i] = vx;
    dots.vy[i] = vy;
  });
  dots.count = list.length;
  return dots;
}

const speedOf = (d: Dots, i = 0) => Math.hypot(d.vx[i]!, d.vy[i]!);

describe("dotCount", () => {
  it.each([
    ["hero, clamped to its maximum", 1600, 1000, hero, 130],
    ["hero, by density", 900, 900, hero, 90],
    ["hero, clamped to its minimum", 300, 300, hero, 48],
    ["panel, by density (rounded)", 400, 1000, panel, 18],
    ["panel, clamped to its minimum", 200, 600, panel, 14],
    ["panel, clamped to its maximum", 1600, 1000, panel, 46],
    ["fog never has dots", 1600, 1000, fog, 0],
    ["no width", 0, 1000, hero, 0],
    ["negative height", 800, -5, hero, 0],
    ["not a number", Number.NaN, 1000, hero, 0],
    ["infinite", Number.POSITIVE_INFINITY, 1000, hero, 0],
  ])("%s", (_name, width, height, variant, expected) => {
    expect(dotCount(width, height, variant)).toBe(expected);
  });
});

describe("hash", () => {
  it("is a fixed value in [0, 1) for any input, spread over the whole range", () => {
    expect(hash(0)).toBeCloseTo(0.8193117, 6);
    expect(hash(1)).toBeCloseTo(0.1046824, 6);
    const inputs = [-1e9, -101, -1, -0.5, 0, 0.25, 7, 101, 12345.678, 1e12];
    for (let n = 0; n < 1000; n++) inputs.push(n);
    const tenths = new Set<number>();
    for (const n of inputs) {
      const h = hash(n);
      expect(h).toBeGreaterThanOrEqual(0);
      expect(h).toBeLessThan(1);
      expect(hash(n)).toBe(h);
      tenths.add(Math.floor(h * 10));
    }
    expect(tenths.size).toBe(10);
  });
});

describe("placeDots", () => {
  it.each([
    [130, 1600, 1000, 14],
    [14, 300, 1000, 2],
    [48, 1000, 10, 69],
    [1, 40, 40, 1],
  ])("lays %i dots on %ix%i within 0.4 of a cell of %i columns", (count, w, h, cols) => {
    const dots = placeDots(count, w, h);
    expect(dots.count).toBe(count);
    const rows = Math.ceil(count / cols);
    const cellW = w / cols;
    const cellH = h / rows;
    for (let i = 0; i < count; i++) {
      const gx = ((i % cols) + 0.5) * cellW;
      const gy = (Math.floor(i / cols) + 0.5) * cellH;
      expect(Math.abs(dots.x[i]! - gx)).toBeLessThanOrEqual(0.4 * cellW + 1e-9);
      expect(Math.abs(dots.y[i]! - gy)).toBeLessThanOrEqual(0.4 * cellH + 1e-9);
      expect(speedOf(dots, i)).toBeCloseTo(14, 9);
    }
  });

  it("offsets and heads each dot by its own hashes", () => {
    const dots = placeDots(130, 1600, 1000);
    // Dot 0 sits in the first cell (1600/14 by 1000/10).
    expect(dots.x[0]).toBeCloseTo((0.5 + (hash(1) - 0.5) * 0.8) * (1600 / 14), 9);
    expect(dots.y[0]).toBeCloseTo((0.5 + (hash(101) - 0.5) * 0.8) * 100, 9);
    const angle = hash(7) * 2 * Math.PI;
    expect(dots.vx[0]).toBeCloseTo(Math.cos(angle) * 14, 9);
    expect(dots.vy[0]).toBeCloseTo(Math.sin(angle) * 14, 9);
  });

  it.each([
    [10, 0, 500],
    [10, 500, 0],
    [0, 500, 500],
  ])("places nothing for %i dots on %ix%i", (count, w, h) => {
    expect(placeDots(count, w, h).count).toBe(0);
  });
});

describe("stepDots", () => {
  const W = 400;
  const H = 300;

  it.each([
    ["off the right", [W + 9.5, 50, 14, 0], "x", -10],
    ["off the left", [-9.5, 50, -14, 0], "x", W + 10],
    ["off the bottom", [50, H + 9.5, 0, 14], "y", -10],
    ["off the top", [50, -9.5, 0, -14], "y", H + 10],
  ] as const)("wraps a dot %s only once it is 10 px out", (_n, dot, axis, wrapped) => {
    const dots = dotsAt([...dot]);
    const at = axis === "x" ? dots.x : dots.y;
    const start = at[0]!;
    stepDots(dots, 0.02, W, H, null, panel);
    expect(at[0]).toBeCloseTo(start + Math.sign(start) * 14 * 0.02, 9);
    stepDots(dots, 0.05, W, H, null, panel);
    expect(at[0]).toBe(wrapped);
  });

  it("damps the velocity by 0.985 per sixtieth of a second but never below half the speed", () => {
    const dots = dotsAt([100, 100, 14, 0], [100, 100, 3, 4], [100, 100, 0, 0]);
    stepDots(dots, 1 / 60, W, H, null, hero);
    expect(dots.vx[0]).toBeCloseTo(14 * 0.985, 9);
    expect(dots.vx[1]! / dots.vy[1]!).toBeCloseTo(3 / 4, 9);
    expect(speedOf(dots, 1)).toBeCloseTo(7, 9);
    expect(speedOf(dots, 2)).toBeCloseTo(7, 9);
  });

  it.each([
    ["hero, 90 px away", hero, 90, (1 - 90 / 180) * 16 * 0.05],
    ["hero, 170 px away", hero, 170, (1 - 170 / 180) * 16 * 0.05],
    ["hero, 200 px away", hero, 200, 0],
    ["panel, 90 px away", panel, 90, 0],
  ] as const)("pulls toward the pointer: %s", (_n, variant, distance, pull) => {
    const free = dotsAt([50, 50, 0, 20]);
    const pulled = dotsAt([50, 50, 0, 20]);
    stepDots(free, 0.05, 1000, 1000, null, variant);
    // The pointer sits to the right of where the dot is after moving.
    stepDots(pulled, 0.05, 1000, 1000, { x: 50 + distance, y: 51 }, variant);
    const damping = Math.pow(0.985, 3);
    expect(pulled.vx[0]! - free.vx[0]!).toBeCloseTo(pull * damping, 9);
    expect(pulled.vy[0]).toBeCloseTo(free.vy[0]!, 9);
  });

  it("caps one step at 0.05 s, while advanceDots covers a longer time in sub-steps", () => {
    const capped = dotsAt([100, 100, 14, 0]);
    stepDots(capped, 1, 1000, 1000, null, panel);
    expect(capped.x[0]).toBeCloseTo(100 + 14 * 0.05, 9);

    const whole = dotsAt([100, 100, 14, 0]);
    const steps = dotsAt([100, 100, 14, 0]);
    advanceDots(whole, 0.2, 1000, 1000, null, panel);
    for (let i = 0; i < 4; i++) stepDots(steps, 0.05, 1000, 1000, null, panel);
    expect(whole.x[0]).toBeCloseTo(steps.x[0]!, 9);
    expect(whole.x[0]! - 100).toBeGreaterThan(2.5);

    const stalled = dotsAt([100, 100, 14, 0]);
    advanceDots(stalled, 30, 1000, 1000, null, panel);
    expect(stalled.x[0]! - 100).toBeLessThan(14 * 0.25 + 1e-9);
  });
});

describe("glowCentres", () => {
  it.each([
    [0, [780, 250, 338.4492, 388.1135, 403.8082, 140.0601]],
    [1000, [754.0851, 115.4044]],
  ])("places the glows at t = %i s", (t, expected) => {
    const out = glowCentres(t, 1000, 500);
    expected.forEach((v, i) => expect(out[i]).toBeCloseTo(v, 3));
  });
});

describe("links", () => {
  it.each([
    [0, hero, 0.22],
    [65, hero, 0.11],
    [65, panel, 0.06],
    [129, hero, 0.22 / 130],
    [130, hero, 0],
    [500, hero, 0],
    [40, fog, 0],
  ])("a link %i px long has alpha %d", (distance, variant, alpha) => {
    expect(linkAlpha(distance, variant)).toBeCloseTo(alpha, 9);
  });

  it("draws every link within half an alpha step of its own alpha", () => {
    for (let d = 0; d < LINK_DISTANCE; d += 0.5) {
      const exact = linkAlpha(d, hero);
      const drawn = stepAlpha(linkAlphaStep(1 - d / LINK_DISTANCE), hero);
      expect(Math.abs(drawn - exact)).toBeLessThanOrEqual(hero.lineAlpha / 16 + 1e-12);
    }
  });

  it("links exactly the pairs closer than 130 px", () => {
    const dots = dotsAt([0, 0, 0, 0], [100, 0, 0, 0], [0, 129.9, 0, 0], [300, 300, 0, 0]);
    const links = createLinks(4);
    findLinks(dots, links);
    const pairs = [];
    for (let i = 0; i < links.count; i++) pairs.push([links.a[i], links.b[i], links.strength[i]]);
    expect(pairs).toHaveLength(2);
    expect(pairs[0]).toEqual([0, 1, expect.closeTo(1 - 100 / 130, 9)]);
    expect(pairs[1]).toEqual([0, 2, expect.closeTo(0.1 / 130, 9)]);
  });
});

describe("pulses", () => {
  // The time at which sin(time × 0.0007) equals s, with both dots at the origin.
  const when = (s: number) => (2 * Math.PI - Math.asin(-s)) / 0.0007;

  it.each([
    ["a strong link at the trough", 0.9, 0, 22, when(-1), true],
    ["just under 0.02", 0.9, 0, 22, when(-0.97), true],
    ["at 0.02 exactly", 0.9, 0, 22, when(-0.96), false],
    ["a calm moment", 0.9, 0, 22, when(0), false],
    ["strength 0.4", 0.4, 0, 22, when(-1), false],
    ["strength just over 0.4", 0.41, 0, 22, when(-1), true],
    ["all pulses in flight", 0.9, 22, 22, when(-1), false],
  ])("%s", (_n, strength, active, max, time, starts) => {
    expect(pulseStarts(strength, active, max, 0, 0, time)).toBe(starts);
  });

  it("starts at most the variant's number, one per link, and travels 0.5 + strength × 0.6", () => {
    // Thirty dots on a line 10 px apart: 29 neighbour links and many longer ones.
    const dots = createDots(30);
    for (let i = 0; i < 30; i++) dots.x[i] = i * 10;
    dots.count = 30;
    const links = createLinks(30);
    findLinks(dots, links);
    const pulses = createPulses(hero.maxPulses);
    startPulses(links, dots, pulses, panel, when(-1));
    startPulses(links, dots, pulses, panel, when(-1));
    expect(pulses.count).toBe(panel.maxPulses);
    const seen = new Set<string>();
    for (let p = 0; p < pulses.count; p++) seen.add(`${pulses.from[p]}-${pulses.to[p]}`);
    expect(seen.size).toBe(pulses.count);

    const first = `${pulses.from[0]}-${pulses.to[0]}`;
    const strength = 1 - Math.abs(dots.x[pulses.to[0]!]! - dots.x[pulses.from[0]!]!) / 130;
    advancePulses(pulses, 0.5, dots);
    expect(pulses.progress[0]).toBeCloseTo((0.5 + strength * 0.6) * 0.5, 9);
    expect(`${pulses.from[0]}-${pulses.to[0]}`).toBe(first);
    advancePulses(pulses, 2, dots);
    expect(pulses.count).toBe(0);
  });

  it("spreads pulses from the scan's starting link, and ends one whose dots part", () => {
    // 831 × 12.9898 is within 0.02 of a whole turn, so both links meet the rule at once.
    const dots = dotsAt([0, 0, 0, 0], [10, 0, 0, 0], [831, 0, 0, 0], [841, 0, 0, 0]);
    const links = createLinks(4);
    findLinks(dots, links);
    const pulses = createPulses(1);
    startPulses(links, dots, pulses, hero, when(-1), 0);
    expect([pulses.from[0], pulses.to[0]]).toEqual([0, 1]);
    pulses.count = 0;
    startPulses(links, dots, pulses, hero, when(-1), 1);
    expect([pulses.from[0], pulses.to[0]]).toEqual([2, 3]);
    dots.x[3] = 700;
    advancePulses(pulses, 0.01, dots);
    expect(pulses.count).toBe(0);
  });
});

describe("motionFactor", () => {
  it.each([
    [0, 1],
    [2500, 1],
    [3250, 0.5],
    [3999, expect.closeTo(0, 5)],
    [4000, 0],
    [60_000, 0],
    [-50, 1],
    [Number.NaN, 0],
  ])("%i ms after the pointer moved, the scene runs at %d", (since, factor) => {
    expect(motionFactor(since, 4000, 1500)).toEqual(factor);
  });

  it("eases down steadily", () => {
    let last = 1;
    for (let t = 2500; t <= 4000; t += 10) {
      const f = motionFactor(t, 4000, 1500);
      expect(f).toBeLessThanOrEqual(last);
      last = f;
    }
  });
});
