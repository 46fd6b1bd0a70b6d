// The one-pixel grip between a side panel and the centre. While dragging, the
// whole page shows the column cursor and nothing gets selected.
import { useEffect, useRef } from "react";
import type { PointerEvent } from "react";

import "./views.css";

const DRAGGING_CLASS = "hv-col-resizing";

interface ResizeHandleProps {
  label: string;
  width: number;
  onWidth: (width: number) => void;
  /** Where the resized panel sits; a panel on the right widens as the handle moves left. */
  panelSide?: "left" | "right";
}

interface Drag {
  pointerId: number;
  startX: number;
  startWidth: number;
}

export function ResizeHandle({ label, width, onWidth, panelSide = "left" }: ResizeHandleProps) {
  const drag = useRef<Drag | null>(null);

  // Unmounting mid-drag must not leave the page stuck without selection.
  useEffect(() => () => document.body.classList.remove(DRAGGING_CLASS), []);

  const onPointerDown = (event: PointerEvent<HTMLDivElement>) => {
    if (event.button !== 0) return;
    event.preventDefault();
    drag.current = { pointerId: event.pointerId, startX: event.clientX, startWidth: width };
    event.currentTarget.setPointerCapture?.(event.pointerId);
    document.body.classList.add(DRAGGING_CLASS);
  };

  const onPointerMove = (event: PointerEvent<HTMLDivElement>) => {
    const current = drag.current;
    if (!current || current.pointerId !== event.pointerId) return;
    const dx = event.clientX - current.startX;
    onWidth(current.startWidth + (panelSide === "left" ? dx : -dx));
  };

  const endDrag = (event: PointerEvent<HTMLDivElement>) => {
    if (!drag.current || drag.current.pointerId !== event.pointerId) return;
    drag.current = null;
    const target = event.currentTarget;
    if (target.hasPointerCapture?.(event.pointerId)) target.releasePointerCapture(event.pointerId);
    document.body.classList.remove(DRAGGING_CLASS);
  };

  return (
    <div
      className="hv-resize-handle"
      role="separator"
      aria-label={label}
      aria-orientation="vertical"
      aria-valuenow={width}
      onPointerDown={onPointerDown}
      onPointerMove={onPointerMove}
      onPointerUp={endDrag}
      onPointerCancel={endDrag}
      onLostPointerCapture={endDrag}
    />
  );
}
