// One laid-out memory graph on screen: its layout, the view transform, pulses, hover and
// selection, and the press–drag–release gesture. The canvas component feeds it frames and
// pointer events; `drawGraph` paints it.
import { DEFAULT_AREA, type MemoryLayout } from "./graphLayout";
import { createOffThreadLayout } from "./offThreadLayout";
import {
  advancePulses,
  fitView,
  highlightedNodes,
  isDrag,
  orbitOffset,
  pulseStart,
  toGraph,
  zoomAt,
  IDENTITY_VIEW,
  type Point,
  type Size,
  type ViewTransform,
} from "./graphView";

export type Edge = readonly [source: number, target: number];

type Gesture =
  | { kind: "node"; index: number; from: Point; dragged: boolean }
  | { kind: "pan"; from: Point; view: ViewTransform };

/** How far outside a node's circle, in screen pixels, a press still takes it. */
const HIT_SLOP = 4;

export class GraphScene {
  readonly layout: MemoryLayout;
  readonly pulses: Float64Array;
  /** Drawn positions (layout plus orbit), refreshed by `frame`. */
  readonly drawn: Point[];
  view: ViewTransform = IDENTITY_VIEW;
  area: Size = DEFAULT_AREA;
  hovered: number | null = null;
  selected: number | null = null;
  private gesture: Gesture | null = null;
  private lastFrameMs: number | null = null;

  constructor(
    readonly count: number,
    readonly edges: readonly Edge[],
  ) {
    this.layout = createOffThreadLayout(count, edges);
    this.pulses = Float64Array.from(edges, (_, i) => pulseStart(i));
    this.drawn = Array.from({ length: count }, () => ({ x: 0, y: 0 }));
    this.place(0);
  }

  /** Stops the layout's worker; a later frame starts one again from where the nodes are. */
  dispose(): void {
    this.layout.dispose();
  }

  /** One display frame: a layout step, the pulses moved on, the floating positions. */
  frame(nowMs: number): void {
    this.layout.tick();
    const seconds = this.lastFrameMs === null ? 0 : (nowMs - this.lastFrameMs) / 1000;
    this.lastFrameMs = nowMs;
    advancePulses(this.pulses, seconds);
    this.place(nowMs / 1000);
  }

  private place(seconds: number): void {
    this.layout.nodes.forEach((node, i) => {
      const offset = orbitOffset(i, seconds);
      const point = this.drawn[i]!;
      point.x = (node.x ?? 0) + offset.x;
      point.y = (node.y ?? 0) + offset.y;
    });
  }

  highlighted(): Set<number> | null {
    return highlightedNodes(this.edges, this.hovered, this.selected);
  }

  fit(): void {
    this.view = fitView(this.layout.nodes.map((n) => ({ x: n.x ?? 0, y: n.y ?? 0 })), this.area);
  }

  /** Puts the layout's centre in the middle of the area at 1×, for the frames before the first fit. */
  centre(): void {
    this.view = {
      scale: 1,
      x: (this.area.width - DEFAULT_AREA.width) / 2,
      y: (this.area.height - DEFAULT_AREA.height) / 2,
    };
  }

  wheel(pointer: Point, delta: number): void {
    this.view = zoomAt(this.view, pointer, delta);
  }

  /** The topmost node under a screen point. */
  nodeAt(screen: Point): number | null {
    const at = toGraph(this.view, screen);
    const reach = (8 + HIT_SLOP / this.view.scale) ** 2;
    for (let i = this.count - 1; i >= 0; i--) {
      const p = this.drawn[i]!;
      if ((p.x - at.x) ** 2 + (p.y - at.y) ** 2 <= reach) return i;
    }
    return null;
  }

  pointerDown(screen: Point): void {
    const index = this.nodeAt(screen);
    if (index === null) {
      this.gesture = { kind: "pan", from: screen, view: this.view };
      return;
    }
    this.gesture = { kind: "node", index, from: screen, dragged: false };
    const at = toGraph(this.view, screen);
    this.layout.pin(index, at.x, at.y);
  }

  pointerMove(screen: Point): void {
    const gesture = this.gesture;
    if (gesture === null) {
      this.hovered = this.nodeAt(screen);
    } else if (gesture.kind === "pan") {
      const { view, from } = gesture;
      this.view = { ...view, x: view.x + screen.x - from.x, y: view.y + screen.y - from.y };
    } else {
      if (isDrag(gesture.from, screen)) gesture.dragged = true;
      const at = toGraph(this.view, screen);
      this.layout.pin(gesture.index, at.x, at.y);
    }
  }

  /** Ends the gesture; the node pressed, when the press was a click on one. */
  pointerUp(): number | null {
    const gesture = this.gesture;
    this.endGesture();
    return gesture?.kind === "node" && !gesture.dragged ? gesture.index : null;
  }

  /** The pointer left the drawing area: whatever it was doing stops, and nothing is clicked. */
  pointerLeave(): void {
    this.endGesture();
    this.hovered = null;
  }

  get busy(): boolean {
    return this.gesture !== null;
  }

  private endGesture(): void {
    if (this.gesture?.kind === "node") this.layout.release();
    this.gesture = null;
  }
}
