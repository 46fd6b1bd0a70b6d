// The memory graph's layout run in a worker (layoutWorker.ts), behind the same interface as
// the layout run in the page: `tick` takes the newest positions the worker has sent. Where
// no worker can start, the layout runs in the page.
import { createMemoryLayout, type LayoutNode, type MemoryLayout } from "./graphLayout";
import type { FromLayout, ToLayout } from "./layoutWorker";

type LayoutWorker = Pick<Worker, "postMessage" | "terminate" | "addEventListener">;

function startWorker(): LayoutWorker | null {
  if (typeof Worker === "undefined") return null;
  try {
    return new Worker(new URL("./layoutWorker.ts", import.meta.url), { type: "module" });
  } catch {
    return null;
  }
}

/** Where d3 puts node `i` before the first step: a sunflower spiral. */
function startingPlace(i: number): LayoutNode {
  const radius = 10 * Math.sqrt(0.5 + i);
  const angle = i * Math.PI * (3 - Math.sqrt(5));
  return { x: radius * Math.cos(angle), y: radius * Math.sin(angle) };
}

export function createOffThreadLayout(
  count: number,
  edges: readonly (readonly [number, number])[],
  spawn: () => LayoutWorker | null = startWorker,
): MemoryLayout {
  let worker = count > 0 ? spawn() : null;
  if (!worker) return createMemoryLayout(count, edges);

  const nodes: LayoutNode[] = Array.from({ length: count }, (_, i) => startingPlace(i));
  const pairs = edges.map(([a, b]): [number, number] => [a, b]);
  let running = true;
  let newest: Float64Array | null = null;

  const connect = (started: LayoutWorker): void => {
    started.addEventListener("message", (event) => {
      if (started !== worker) return;
      const { positions, running: moving } = (event as MessageEvent<FromLayout>).data;
      if (positions.length === count * 2) newest = positions;
      running = moving;
    });
    started.addEventListener("error", (event) => {
      // The nodes stay where they are; the graph is still drawn and can be read.
      console.error("[memory] the graph layout stopped:", (event as ErrorEvent).message);
      if (started === worker) running = false;
    });
    const from = new Float64Array(count * 2);
    nodes.forEach((node, i) => {
      from[2 * i] = node.x ?? 0;
      from[2 * i + 1] = node.y ?? 0;
    });
    started.postMessage({ start: { count, edges: pairs, from } } satisfies ToLayout, [from.buffer]);
  };
  connect(worker);

  return {
    nodes,
    get running() {
      return running;
    },
    tick() {
      // Drawn again after `dispose` (a component mounted twice over): go on where it stopped.
      if (worker === null) {
        worker = spawn();
        if (worker) {
          running = true;
          connect(worker);
        }
      }
      if (newest) {
        const positions = newest;
        nodes.forEach((node, i) => {
          node.x = positions[2 * i];
          node.y = positions[2 * i + 1];
        });
        newest = null;
      }
      return running;
    },
    pin(index, x, y) {
      const node = nodes[index];
      if (!node) return;
      // Shown at once; the worker's next positions agree.
      node.x = node.fx = x;
      node.y = node.fy = y;
      running = true;
      worker?.postMessage({ pin: [index, x, y] } satisfies ToLayout);
    },
    release() {
      for (const node of nodes) {
        node.fx = null;
        node.fy = null;
      }
      worker?.postMessage({ release: true } satisfies ToLayout);
    },
    dispose() {
      worker?.terminate();
      worker = null;
      newest = null;
    },
  };
}
