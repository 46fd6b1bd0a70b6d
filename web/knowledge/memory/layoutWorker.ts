// Runs the memory graph's layout away from the page's main thread, which then only draws:
// a step of a large graph's layout takes about as long as drawing a frame of it. At most 30
// steps a second, so the page keeps most of the machine for its frames; each step hands the
// positions back, and the worker rests while the layout does.
import { createMemoryLayout, type MemoryLayout } from "./graphLayout";

export type ToLayout =
  | { start: { count: number; edges: [number, number][]; from: Float64Array } }
  | { pin: [index: number, x: number, y: number] }
  | { release: true };

export interface FromLayout {
  /** x and y of each node in turn. */
  positions: Float64Array;
  running: boolean;
}

const STEP_MS = 33;

const scope = self as unknown as {
  onmessage: ((event: MessageEvent<ToLayout>) => void) | null;
  postMessage(message: FromLayout, transfer: Transferable[]): void;
};

let layout: MemoryLayout | null = null;
let stepping = false;

function step(): void {
  if (!layout) return;
  const started = performance.now();
  const running = layout.tick();
  const positions = new Float64Array(layout.nodes.length * 2);
  layout.nodes.forEach((node, i) => {
    positions[2 * i] = node.x ?? 0;
    positions[2 * i + 1] = node.y ?? 0;
  });
  scope.postMessage({ positions, running }, [positions.buffer]);
  stepping = running;
  if (running) setTimeout(step, Math.max(0, STEP_MS - (performance.now() - started)));
}

function wake(): void {
  if (stepping) return;
  stepping = true;
  setTimeout(step, 0);
}

scope.onmessage = ({ data }) => {
  if ("start" in data) {
    layout = createMemoryLayout(data.start.count, data.start.edges, data.start.from);
    wake();
  } else if ("pin" in data) {
    layout?.pin(...data.pin);
    wake();
  } else if ("release" in data) {
    layout?.release();
  }
};
