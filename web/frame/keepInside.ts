// How far to move a box so that it stays `margin` away from every edge of the viewport.

export interface Box {
  left: number;
  top: number;
  width: number;
  height: number;
}

export interface Size {
  width: number;
  height: number;
}

export interface Offset {
  dx: number;
  dy: number;
}

/** The shift along one axis; a box too big to fit keeps its start edge at the margin. */
function shift(start: number, length: number, room: number, margin: number): number {
  const back = Math.min(0, room - margin - (start + length));
  return Math.max(margin - start, back);
}

export function keepInside(rect: Box, viewport: Size, margin: number): Offset {
  return {
    dx: shift(rect.left, rect.width, viewport.width, margin),
    dy: shift(rect.top, rect.height, viewport.height, margin),
  };
}
