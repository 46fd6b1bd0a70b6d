// Page zoom arithmetic: the steps of the zoom keys and the reading of the stored value.

export const ZOOM_MIN = 0.5;
export const ZOOM_MAX = 2;
export const ZOOM_DEFAULT = 1;
const ZOOM_STEP = 0.1;

/** Two decimals, so repeated steps never drift (1.1 + 0.1 is 1.2, not 1.2000000000000002). */
const round2 = (value: number) => Math.round(value * 100) / 100;

export function clampZoom(value: number): number {
  return round2(Math.min(ZOOM_MAX, Math.max(ZOOM_MIN, value)));
}

/**
 * The zoom after pressing `key` with the modifier held: "=" or "+" zoom in, "-" or "_" zoom
 * out, "0" resets. Null for any other key.
 */
export function nextZoom(current: number, key: string): number | null {
  switch (key) {
    case "=":
    case "+":
      return clampZoom(current + ZOOM_STEP);
    case "-":
    case "_":
      return clampZoom(current - ZOOM_STEP);
    case "0":
      return ZOOM_DEFAULT;
    default:
      return null;
  }
}

/** The stored zoom text as a zoom: missing, unparsable or 0 is the default; else clamped. */
export function parseStoredZoom(text: string | null): number {
  if (text === null) return ZOOM_DEFAULT;
  const value = Number.parseFloat(text);
  if (Number.isNaN(value) || value === 0) return ZOOM_DEFAULT;
  return clampZoom(value);
}
