// The animated graph: a canvas sized to its box at the display's pixel ratio, one layout
// step and one paint per display frame while mounted, and the pointer gestures.
import { useEffect, useImperativeHandle, useMemo, useRef, type Ref } from "react";

import { drawGraph, type GraphColours } from "./drawGraph";
import { DEFAULT_AREA } from "./graphLayout";
import { GraphScene, type Edge } from "./graphScene";
import type { MemoryGraph } from "./notes";

/** The layout has spread out enough by then for a first fit to hold. */
const FIRST_FIT_DELAY_MS = 350;
/** Theme changes reach the canvas within this time. */
const COLOUR_REFRESH_MS = 1000;

export interface GraphCanvasHandle {
  fitToView(): void;
}

interface MemoryGraphCanvasProps {
  graph: MemoryGraph;
  selectedId: string | null;
  /** A node was clicked (pressed and released without dragging). */
  onNodeClick(id: string): void;
  handle?: Ref<GraphCanvasHandle>;
}

function readColours(element: Element): GraphColours {
  const style = getComputedStyle(element);
  const get = (name: string, fallback: string) => style.getPropertyValue(name).trim() || fallback;
  return {
    accent: get("--hv-accent-orange", "#ff6b35"),
    border: get("--hv-border", "#1a2332"),
    node: get("--hv-text-2", "#7d8590"),
    font: style.fontFamily || "sans-serif",
  };
}

/** Edges as node indices; edges whose ends are not both nodes are left out. */
function indexEdges(graph: MemoryGraph): Edge[] {
  const indexOf = new Map<string, number>();
  graph.nodes.forEach((node, i) => indexOf.set(node.id, i));
  const edges: Edge[] = [];
  for (const { source, target } of graph.edges) {
    const s = indexOf.get(source);
    const t = indexOf.get(target);
    if (s !== undefined && t !== undefined && s !== t) edges.push([s, t]);
  }
  return edges;
}

export function MemoryGraphCanvas({ graph, selectedId, onNodeClick, handle }: MemoryGraphCanvasProps) {
  const boxRef = useRef<HTMLDivElement>(null);
  const canvasRef = useRef<HTMLCanvasElement>(null);
  // A new note list lays out from scratch.
  const scene = useMemo(() => new GraphScene(graph.nodes.length, indexEdges(graph)), [graph]);
  const titles = useMemo(() => graph.nodes.map((node) => node.title), [graph]);
  useEffect(() => () => scene.dispose(), [scene]);
  const clickRef = useRef(onNodeClick);
  clickRef.current = onNodeClick;

  useImperativeHandle(handle, () => ({ fitToView: () => scene.fit() }), [scene]);

  useEffect(() => {
    const index = selectedId === null ? -1 : graph.nodes.findIndex((node) => node.id === selectedId);
    scene.selected = index < 0 ? null : index;
  }, [scene, graph, selectedId]);

  useEffect(() => {
    const box = boxRef.current;
    const canvas = canvasRef.current;
    const ctx = canvas?.getContext("2d");
    if (!box || !canvas || !ctx) return;

    let colours = readColours(box);
    let coloursReadAt = performance.now();
    let pixelRatio = 0;
    const resize = () => {
      const rect = box.getBoundingClientRect();
      const width = rect.width > 0 ? rect.width : DEFAULT_AREA.width;
      const height = rect.height > 0 ? rect.height : DEFAULT_AREA.height;
      scene.area = { width, height };
      pixelRatio = window.devicePixelRatio || 1;
      canvas.width = Math.round(width * pixelRatio);
      canvas.height = Math.round(height * pixelRatio);
    };
    resize();
    scene.centre();
    const observer = typeof ResizeObserver === "undefined" ? null : new ResizeObserver(resize);
    observer?.observe(box);

    let frameId = 0;
    const frame = (now: number) => {
      // The pixel ratio changes with the page zoom and when the window moves between screens.
      if ((window.devicePixelRatio || 1) !== pixelRatio) resize();
      if (now - coloursReadAt > COLOUR_REFRESH_MS) {
        colours = readColours(box);
        coloursReadAt = now;
      }
      scene.frame(now);
      drawGraph(ctx, scene, titles, colours, pixelRatio);
      // Lets a benchmark or a test see when the layout comes to rest.
      const state = scene.layout.running ? "running" : "settled";
      if (box.dataset.layout !== state) box.dataset.layout = state;
      frameId = requestAnimationFrame(frame);
    };
    frameId = requestAnimationFrame(frame);
    const firstFit = setTimeout(() => scene.fit(), FIRST_FIT_DELAY_MS);

    return () => {
      cancelAnimationFrame(frameId);
      clearTimeout(firstFit);
      observer?.disconnect();
    };
  }, [scene, titles]);

  const point = (event: { clientX: number; clientY: number }) => {
    const rect = canvasRef.current?.getBoundingClientRect();
    return { x: event.clientX - (rect?.left ?? 0), y: event.clientY - (rect?.top ?? 0) };
  };
  const setCursor = () => {
    const canvas = canvasRef.current;
    if (canvas) canvas.style.cursor = scene.busy ? "grabbing" : scene.hovered !== null ? "pointer" : "grab";
  };

  // The wheel must be a non-passive listener to keep the page from scrolling.
  useEffect(() => {
    const canvas = canvasRef.current;
    if (!canvas) return;
    const onWheel = (event: WheelEvent) => {
      event.preventDefault();
      scene.wheel(point(event), event.deltaY);
    };
    canvas.addEventListener("wheel", onWheel, { passive: false });
    return () => canvas.removeEventListener("wheel", onWheel);
  }, [scene]);

  return (
    <div ref={boxRef} className="hv-memory-graph">
      <canvas
        ref={canvasRef}
        className="hv-memory-canvas"
        aria-hidden="true"
        onPointerDown={(event) => {
          if (event.button !== 0) return;
          scene.pointerDown(point(event));
          setCursor();
        }}
        onPointerMove={(event) => {
          scene.pointerMove(point(event));
          setCursor();
        }}
        onPointerUp={() => {
          const clicked = scene.pointerUp();
          setCursor();
          const node = clicked === null ? undefined : graph.nodes[clicked];
          if (node) clickRef.current(node.id);
        }}
        onPointerLeave={() => {
          scene.pointerLeave();
          setCursor();
        }}
      />
    </div>
  );
}
