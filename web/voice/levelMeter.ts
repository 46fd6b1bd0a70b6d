// Bar heights of the level meter: the middle bar weighs most.
export const METER_BARS = 5;

export function barHeights(level: number): number[] {
  return Array.from({ length: METER_BARS }, (_, i) => {
    const weight = 1 - Math.abs(i - 2) / 5;
    return Math.max(12, Math.min(100, level * (0.6 + weight) * 140));
  });
}
