// @vitest-environment happy-dom
import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import {
  AMBIENT_ACTIVE_MS,
  AMBIENT_FRAME_INTERVAL_MS,
  AmbientBackground,
  runAmbient,
} from "./AmbientBackground";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

/** Counts the calls made on each canvas's 2D context; sprite canvases get their own. */
const drawCalls = new Map<HTMLCanvasElement, string[]>();

function fakeContext(canvas: HTMLCanvasElement): CanvasRenderingContext2D {
  const calls: string[] = [];
  drawCalls.set(canvas, calls);
  return new Proxy({} as Record<string | symbol, unknown>, {
    get(target, key) {
      if (key in target) return target[key];
      if (key === "createRadialGradient") return () => ({ addColorStop() {} });
      return () => calls.push(String(key));
    },
  }) as unknown as CanvasRenderingContext2D;
}

/** Animation frames by id; `flushFrames` runs the ones pending. */
let frames = new Map<number, FrameRequestCallback>();
let nextFrame = 1;
let cancelled: number[] = [];
function flushFrames(): void {
  const pending = [...frames.values()];
  frames = new Map();
  for (const cb of pending) cb(performance.now());
}

let reducedMotion = false;
let motionListeners: EventListener[] = [];
let hidden = false;
let resizeCallbacks: (() => void)[] = [];
let disconnects = 0;

let container: HTMLDivElement;
let root: Root;

function setSize(w: number, h: number): void {
  Object.defineProperty(container, "clientWidth", { configurable: true, value: w });
  Object.defineProperty(container, "clientHeight", { configurable: true, value: h });
}

const canvas = () => container.querySelector("canvas")!;
const framesDrawn = () => (drawCalls.get(canvas()) ?? []).filter((c) => c === "clearRect").length;

/** Lets `ms` pass, running due timers and then any animation frame they asked for. */
function pass(ms: number): void {
  act(() => {
    for (let t = 0; t < ms; t += 10) {
      vi.advanceTimersByTime(10);
      flushFrames();
    }
  });
}

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "performance", "Date"] });
  drawCalls.clear();
  frames = new Map();
  cancelled = [];
  reducedMotion = false;
  motionListeners = [];
  hidden = false;
  resizeCallbacks = [];
  disconnects = 0;
  vi.spyOn(HTMLCanvasElement.prototype, "getContext").mockImplementation(function (
    this: HTMLCanvasElement,
  ) {
    return fakeContext(this);
  } as never);
  vi.stubGlobal("requestAnimationFrame", (cb: FrameRequestCallback) => {
    frames.set(nextFrame, cb);
    return nextFrame++;
  });
  vi.stubGlobal("cancelAnimationFrame", (id: number) => {
    cancelled.push(id);
    frames.delete(id);
  });
  vi.stubGlobal("matchMedia", () => ({
    get matches() {
      return reducedMotion;
    },
    addEventListener: (_: string, l: EventListener) => motionListeners.push(l),
    removeEventListener: (_: string, l: EventListener) => {
      motionListeners = motionListeners.filter((x) => x !== l);
    },
  }));
  vi.stubGlobal(
    "ResizeObserver",
    class {
      constructor(cb: () => void) {
        resizeCallbacks.push(cb);
      }
      observe() {}
      disconnect() {
        disconnects++;
      }
    },
  );
  Object.defineProperty(document, "hidden", { configurable: true, get: () => hidden });
  container = document.body.appendChild(document.createElement("div"));
  setSize(1600, 1000);
  root = createRoot(container);
});

afterEach(() => {
  act(() => root.unmount());
  container.remove();
  vi.useRealTimers();
});

function mount(): void {
  act(() => root.render(<AmbientBackground variant="hero" />));
}

describe("AmbientBackground", () => {
  it("asks for no animation frame while the page is hidden, and starts once shown", () => {
    hidden = true;
    mount();
    pass(1000);
    expect(nextFrame).toBe(1);
    expect(framesDrawn()).toBe(0);

    hidden = false;
    act(() => document.dispatchEvent(new Event("visibilitychange")));
    pass(500);
    expect(framesDrawn()).toBeGreaterThanOrEqual(5);

    hidden = true;
    act(() => document.dispatchEvent(new Event("visibilitychange")));
    const drawn = framesDrawn();
    const asked = nextFrame;
    pass(1000);
    expect([framesDrawn(), nextFrame]).toEqual([drawn, asked]);
  });

  it("draws one still frame under reduced motion, again after a resize; moves when allowed", () => {
    reducedMotion = true;
    mount();
    pass(1000);
    expect(framesDrawn()).toBe(1);
    expect(frames.size).toBe(0);

    setSize(800, 600);
    act(() => resizeCallbacks.forEach((cb) => cb()));
    pass(1000);
    expect(framesDrawn()).toBe(2);
    expect(canvas().width).toBe(800);

    reducedMotion = false;
    act(() => motionListeners.forEach((l) => l(new Event("change"))));
    pass(500);
    expect(framesDrawn()).toBeGreaterThan(5);
  });

  it("settles after a while without the pointer and moves again when it comes back", () => {
    mount();
    pass(AMBIENT_ACTIVE_MS + 500);
    const drawn = framesDrawn();
    pass(2000);
    expect(framesDrawn()).toBe(drawn);
    expect(frames.size + vi.getTimerCount()).toBe(0);

    act(() => container.dispatchEvent(new PointerEvent("pointermove", { clientX: 5 })));
    pass(10 * AMBIENT_FRAME_INTERVAL_MS);
    expect(framesDrawn()).toBeGreaterThanOrEqual(drawn + 8);
  });

  it("cancels every frame, timer, observer and listener on unmount", () => {
    // Listeners on the places the background listens to, added minus removed.
    const listening = new Set<string>();
    for (const [name, target] of [
      ["container", container],
      ["document", document],
      ["window", window],
    ] as const) {
      const add = target.addEventListener.bind(target);
      const remove = target.removeEventListener.bind(target);
      vi.spyOn(target, "addEventListener").mockImplementation((type, l, o) => {
        listening.add(`${name}:${type}`);
        add(type, l, o);
      });
      vi.spyOn(target, "removeEventListener").mockImplementation((type, l, o) => {
        listening.delete(`${name}:${type}`);
        remove(type, l, o);
      });
    }
    mount();
    expect(listening.size).toBeGreaterThan(0);
    act(() => vi.advanceTimersByTime(20));
    const pending = [...frames.keys()];
    expect(pending.length).toBeGreaterThan(0);

    act(() => root.unmount());
    expect(cancelled).toEqual(expect.arrayContaining(pending));
    expect(frames.size).toBe(0);
    expect(vi.getTimerCount()).toBe(0);
    expect(disconnects).toBe(1);
    expect(motionListeners).toHaveLength(0);
    expect([...listening]).toEqual([]);

    const asked = nextFrame;
    container.dispatchEvent(new PointerEvent("pointermove"));
    document.dispatchEvent(new Event("visibilitychange"));
    vi.advanceTimersByTime(1000);
    expect(nextFrame).toBe(asked);
    expect(vi.getTimerCount()).toBe(0);
  });

  it("can be stopped twice", () => {
    const c = container.appendChild(document.createElement("canvas"));
    const stop = runAmbient(c, "panel");
    stop();
    expect(() => stop()).not.toThrow();
    expect([vi.getTimerCount(), frames.size, disconnects]).toEqual([0, 0, 1]);
  });
});
