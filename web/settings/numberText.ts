// What a number field stores when the user leaves it.

export interface NumberRange {
  min: number;
  max: number;
}

/**
 * The value typed text commits to: a finite number clamped to the range, or null when the
 * text is blank or not a number (the field then shows the stored value again).
 */
export function committedNumber(text: string, range: NumberRange): number | null {
  if (text.trim() === "") return null;
  const value = Number(text);
  if (!Number.isFinite(value)) return null;
  return Math.min(range.max, Math.max(range.min, value));
}
