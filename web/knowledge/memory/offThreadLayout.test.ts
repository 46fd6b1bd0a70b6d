import { describe, expect, it, vi } from "vitest";

import type { FromLayout, ToLayout } from "./layoutWorker";
import { createOffThreadLayout } from "./offThreadLayout";

/** A worker that records what it is sent and answers when told to. */
function fakeWorker() {
  const sent: ToLayout[] = [];
  const listeners: ((event: MessageEvent<FromLayout>) => void)[] = [];
  const worker = {
    sent,
    terminate: vi.fn(),
    postMessage: (message: ToLayout) => void sent.push(message),
    addEventListener: (type: string, listener: (event: MessageEvent<FromLayout>) => void) => {
      if (type === "message") listeners.push(listener);
    },
    answer: (positions: number[], running: boolean) =>
      listeners.forEach((l) => l({ data: { positions: Float64Array.from(positions), running } } as MessageEvent<FromLayout>)),
  };
  return worker;
}

describe("createOffThreadLayout", () => {
  it("draws the worker's newest positions, pins at once, and goes on from where it was after a stop", () => {
    const workers = [fakeWorker(), fakeWorker()];
    let spawned = 0;
    const layout = createOffThreadLayout(2, [[0, 1]], () => workers[spawned++] as unknown as Worker);
    expect(workers[0]!.sent[0]).toMatchObject({ start: { count: 2, edges: [[0, 1]] } });

    workers[0]!.answer([1, 2, 3, 4], true);
    workers[0]!.answer([5, 6, 7, 8], false);
    expect(layout.tick()).toBe(false);
    expect(layout.nodes.map((n) => [n.x, n.y])).toEqual([[5, 6], [7, 8]]);

    layout.pin(1, 50, 60);
    expect(layout.nodes[1]).toMatchObject({ x: 50, y: 60, fx: 50, fy: 60 });
    expect(layout.running).toBe(true);
    expect(workers[0]!.sent.at(-1)).toEqual({ pin: [1, 50, 60] });

    layout.dispose();
    expect(workers[0]!.terminate).toHaveBeenCalled();
    workers[0]!.answer([0, 0, 0, 0], true);
    expect(layout.tick()).toBe(true);
    expect(layout.nodes[0]).toMatchObject({ x: 5, y: 6 });
    const restart = workers[1]!.sent[0] as { start: { from: Float64Array } };
    expect([...restart.start.from]).toEqual([5, 6, 50, 60]);
  });

  it("lays out in the page when no worker starts", () => {
    const layout = createOffThreadLayout(3, [[0, 1], [1, 2]], () => null);
    layout.tick();
    expect(layout.nodes.every((n) => Number.isFinite(n.x) && Number.isFinite(n.y))).toBe(true);
  });
});
