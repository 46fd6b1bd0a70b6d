import { describe, expect, it } from "vitest";

import { drawGraph } from "./drawGraph";
import { GraphScene, type Edge } from "./graphScene";

/** A 2D context that counts what a frame costs: fills, arcs and the labels written. */
function recordingContext(width = 400, height = 800) {
  const record = { fills: 0, arcs: 0, labels: [] as string[] };
  const ctx = new Proxy(
    {
      canvas: { width, height },
      fill: () => void record.fills++,
      arc: () => void record.arcs++,
      fillText: (text: string) => void record.labels.push(text),
    } as Record<string, unknown>,
    { get: (target, key) => (key in target ? target[key as string] : () => {}), set: () => true },
  );
  return { ctx: ctx as unknown as CanvasRenderingContext2D, record };
}

const colours = { accent: "#f60", border: "#222", node: "#ddd", font: "sans-serif" };

/** `count` nodes in a ring, each linked to its next three; node 0 also to every tenth. */
function bigGraph(count: number): { scene: GraphScene; titles: string[] } {
  const edges: Edge[] = [];
  for (let i = 0; i < count; i++) for (let d = 1; d <= 3; d++) edges.push([i, (i + d) % count]);
  for (let i = 10; i < count; i += 10) edges.push([0, i]);
  const scene = new GraphScene(count, edges);
  for (let i = 0; i < 30; i++) scene.frame(i * 16);
  scene.area = { width: 400, height: 800 };
  scene.fit();
  return { scene, titles: Array.from({ length: count }, (_, i) => `note ${i}`) };
}

describe("drawGraph", () => {
  it("draws a large graph in a bounded number of fills, pulses and labels", () => {
    const { scene, titles } = bigGraph(2000);
    const { ctx, record } = recordingContext();
    drawGraph(ctx, scene, titles, colours, 1);
    // 2 000 nodes with halos, at most 600 pulses with glows: a few dozen paths, not thousands of fills.
    expect(record.fills).toBeLessThan(100);
    expect(record.arcs).toBeLessThanOrEqual(2 * 2000 + 2 * 600);
    expect(record.labels).toHaveLength(250);
    // The most linked node is labelled first.
    expect(record.labels[0]).toBe("note 0");
  });

  it("keeps the labels of the hovered node and its neighbours when there are too many to show", () => {
    const { scene, titles } = bigGraph(2000);
    scene.hovered = 1500;
    const { ctx, record } = recordingContext();
    drawGraph(ctx, scene, titles, colours, 1);
    expect(record.labels).toHaveLength(250);
    expect(record.labels).toEqual(expect.arrayContaining(["note 1497", "note 1501", "note 1503"]));
    expect(record.labels.at(-1)).toBe("note 1500");
  });

  it("labels every node of a small graph", () => {
    const { scene, titles } = bigGraph(40);
    const { ctx, record } = recordingContext();
    drawGraph(ctx, scene, titles, colours, 1);
    expect(new Set(record.labels).size).toBe(40);
  });
});
