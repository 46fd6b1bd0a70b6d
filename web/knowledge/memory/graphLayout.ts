// The force-directed layout of the memory graph, over d3-force. The caller ticks it once per
// display frame; d3's own timer is never started, so a hidden panel costs nothing.
import {
  forceCenter,
  forceLink,
  forceManyBody,
  forceSimulation,
  type Simulation,
  type SimulationLinkDatum,
  type SimulationNodeDatum,
} from "d3-force";

/** The drawing area before the panel is measured; the layout centres on its middle. */
export const DEFAULT_AREA = { width: 520, height: 420 } as const;

const ALPHA_DECAY = 0.012;
const ALPHA_MIN = 0.0008;
/** While a node is dragged the graph keeps moving around it. */
const DRAG_ALPHA_TARGET = 0.3;

export type LayoutNode = SimulationNodeDatum;

export interface MemoryLayout {
  /** Positions by node index, updated in place by `tick`. */
  readonly nodes: readonly LayoutNode[];
  /** Advances one step while the layout is moving; false once it has come to rest. */
  tick(): boolean;
  readonly running: boolean;
  /** Holds node `index` at (x, y) in graph coordinates and wakes the layout. */
  pin(index: number, x: number, y: number): void;
  /** Lets every pinned node go; the layout then settles again. */
  release(): void;
  /** Stops the layout for good (a worker it runs in ends). */
  dispose(): void;
}

/**
 * `edges` are pairs of node indices; self links are the caller's to leave out. `from`: x and
 * y of each node in turn, to go on from a layout that stopped.
 */
export function createMemoryLayout(
  count: number,
  edges: readonly (readonly [number, number])[],
  from?: Float64Array,
): MemoryLayout {
  // No x or y: d3 places node i on a sunflower spiral at radius 10·√(0.5 + i).
  const nodes: LayoutNode[] = Array.from({ length: count }, (_, i) =>
    from?.length === count * 2 ? { x: from[2 * i], y: from[2 * i + 1] } : {},
  );
  const links: SimulationLinkDatum<LayoutNode>[] = edges.map(([source, target]) => ({ source, target }));
  const simulation: Simulation<LayoutNode, undefined> = forceSimulation(nodes)
    .stop()
    .alpha(1)
    .alphaDecay(ALPHA_DECAY)
    .alphaMin(ALPHA_MIN)
    .alphaTarget(0)
    .velocityDecay(0.25)
    // Forces act in the order they are added.
    .force("charge", forceManyBody<LayoutNode>().strength(-180).theta(0.9))
    // Constant strength; d3's default bias by degree makes the busier end move less.
    .force("link", forceLink<LayoutNode, SimulationLinkDatum<LayoutNode>>(links).distance(80).strength(0.6))
    .force("center", forceCenter(DEFAULT_AREA.width / 2, DEFAULT_AREA.height / 2));

  let running = count > 0;
  return {
    nodes,
    get running() {
      return running;
    },
    tick() {
      if (!running) return false;
      simulation.tick();
      if (simulation.alpha() < ALPHA_MIN) running = false;
      return running;
    },
    pin(index, x, y) {
      const node = nodes[index];
      if (!node) return;
      node.fx = x;
      node.fy = y;
      simulation.alphaTarget(DRAG_ALPHA_TARGET);
      running = true;
    },
    release() {
      for (const node of nodes) {
        node.fx = null;
        node.fy = null;
      }
      simulation.alphaTarget(0);
    },
    dispose() {
      running = false;
    },
  };
}
