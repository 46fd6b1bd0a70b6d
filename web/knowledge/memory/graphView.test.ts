import { describe, expect, it } from "vitest";

import { createMemoryLayout } from "./graphLayout";
import { GraphScene } from "./graphScene";
import {
  advancePulses,
  fitView,
  highlightedNodes,
  isDrag,
  orbitOffset,
  pulseStart,
  toGraph,
  zoomAt,
  type ViewTransform,
} from "./graphView";

const area = { width: 520, height: 420 };

describe("the view", () => {
  it.each([
    ["a wide graph fits its width", [{ x: 0, y: 0 }, { x: 1000, y: 100 }], { scale: 520 / 1120, cx: 500, cy: 50 }],
    ["one node: a 40×40 box, capped at 2.5×", [{ x: 10, y: 20 }], { scale: 2.5, cx: 10, cy: 20 }],
    ["a tall graph fits its height", [{ x: 0, y: -300 }, { x: 0, y: 300 }], { scale: 420 / 720, cx: 0, cy: 0 }],
  ])("fit: %s", (_, points, { scale, cx, cy }) => {
    const view = fitView(points, area);
    expect(view.scale).toBeCloseTo(scale);
    // The box's centre lands in the middle of the area.
    expect(view.x + cx * view.scale).toBeCloseTo(260);
    expect(view.y + cy * view.scale).toBeCloseTo(210);
  });

  it.each([
    [-100, Math.exp(0.15)],
    [100, Math.exp(-0.15)],
    [-100000, 4],
    [100000, 0.15],
  ])("a wheel step of %d zooms to %f, keeping the point under the pointer", (delta, scale) => {
    const view: ViewTransform = { scale: 1, x: 30, y: -20 };
    const pointer = { x: 200, y: 150 };
    const next = zoomAt(view, pointer, delta);
    expect(next.scale).toBeCloseTo(scale);
    const before = toGraph(view, pointer);
    const after = toGraph(next, pointer);
    expect(after.x).toBeCloseTo(before.x);
    expect(after.y).toBeCloseTo(before.y);
  });

  it.each([
    [{ x: 3, y: 0 }, false],
    [{ x: 3, y: 2.9 }, true],
    [{ x: 0, y: -4 }, false],
    [{ x: 5, y: 0 }, true],
  ])("a pointer moved by %j drags: %s", (moved, drag) => {
    expect(isDrag({ x: 100, y: 100 }, { x: 100 + moved.x, y: 100 + moved.y })).toBe(drag);
  });
});

describe("motion", () => {
  it("floats node 1 on its own orbit", () => {
    const phase = 1.7;
    const speed = 0.6 + 0.37 * 0.8;
    const amplitude = 1.6 + 0.53 * 1.4;
    expect(orbitOffset(1, 2).x).toBeCloseTo(Math.cos(phase + 2 * speed) * amplitude);
    expect(orbitOffset(1, 2).y).toBeCloseTo(Math.sin((phase + 2 * speed) * 0.9) * amplitude);
  });

  it("moves pulses along their edges, wrapping, with long frames capped", () => {
    const pulses = Float64Array.from([pulseStart(0), pulseStart(3)]);
    expect([...pulses]).toEqual([0, (0.27 * 3) % 1]);
    advancePulses(pulses, 1);
    expect(pulses[0]).toBeCloseTo(0.18 * 0.05);
    const second = 0.18 + ((0.31 * 1) % 1) * 0.12;
    expect(pulses[1]).toBeCloseTo(0.81 + second * 0.05);
    pulses[1] = 0.999;
    advancePulses(pulses, 0.05);
    expect(pulses[1]).toBeCloseTo(0.999 + second * 0.05 - 1);
  });

  it.each([
    [null, null, null],
    [2, null, [2, 0, 3]],
    [null, 1, [1, 0]],
    [4, 1, [4]],
  ])("hovered %j, selected %j: highlighted %j", (hovered, selected, expected) => {
    const edges: [number, number][] = [[0, 1], [0, 2], [2, 3], [3, 2]];
    const set = highlightedNodes(edges, hovered, selected);
    expect(set && [...set]).toEqual(expected);
  });
});

describe("the layout", () => {
  it("starts on a spiral, settles linked notes near the rest length, centred, then stops", () => {
    const layout = createMemoryLayout(3, [[0, 1], [1, 2]]);
    expect(layout.nodes[2]).toMatchObject({ vx: 0, vy: 0 });
    const radius = Math.hypot(layout.nodes[2]!.x!, layout.nodes[2]!.y!);
    expect(radius).toBeCloseTo(10 * Math.sqrt(2.5));

    let ticks = 0;
    while (layout.tick()) ticks++;
    // alpha = 0.988^n falls below 0.0008 after 591 steps.
    expect(ticks + 1).toBe(591);
    expect(layout.running).toBe(false);
    const [a, b, c] = layout.nodes.map((n) => ({ x: n.x!, y: n.y! }));
    expect(Math.hypot(a!.x - b!.x, a!.y - b!.y)).toBeGreaterThan(60);
    expect(Math.hypot(a!.x - b!.x, a!.y - b!.y)).toBeLessThan(140);
    expect((a!.x + b!.x + c!.x) / 3).toBeCloseTo(260);
    expect((a!.y + b!.y + c!.y) / 3).toBeCloseTo(210);
  });

  it("holds a pinned node where the pointer is and wakes up until released", () => {
    const layout = createMemoryLayout(2, [[0, 1]]);
    while (layout.tick());
    layout.pin(0, 500, 500);
    for (let i = 0; i < 50; i++) layout.tick();
    expect(layout.nodes[0]).toMatchObject({ x: 500, y: 500, vx: 0, vy: 0 });
    expect(layout.running).toBe(true);
    layout.release();
    while (layout.tick());
    expect(layout.nodes[0]!.fx).toBeNull();
  });
});

describe("gestures on the scene", () => {
  // Node 0 starts at (10·√0.5, 0) and floats 1.6 further out at time 0; the view is 1×.
  const onNode = { x: 10 * Math.SQRT1_2 + 1.6, y: 0 };

  it("pans from the background, and a press that leaves the area neither clicks nor stays pinned", () => {
    const scene = new GraphScene(2, [[0, 1]]);
    scene.pointerDown({ x: 200, y: 200 });
    scene.pointerMove({ x: 230, y: 190 });
    expect(scene.pointerUp()).toBeNull();
    expect(scene.view).toEqual({ scale: 1, x: 30, y: -10 });

    scene.view = { scale: 1, x: 0, y: 0 };
    scene.pointerDown(onNode);
    expect(scene.layout.nodes[0]).toMatchObject({ fx: onNode.x, fy: 0 });
    scene.pointerLeave();
    expect(scene.layout.nodes[0]!.fx).toBeNull();
    expect(scene.pointerUp()).toBeNull();
  });

  it("hovers the node under the pointer and lights it with its neighbours", () => {
    const scene = new GraphScene(3, [[0, 1]]);
    scene.pointerMove(onNode);
    expect(scene.hovered).toBe(0);
    expect([...scene.highlighted()!]).toEqual([0, 1]);
    scene.pointerMove({ x: 400, y: 400 });
    expect(scene.highlighted()).toBeNull();
  });
});
