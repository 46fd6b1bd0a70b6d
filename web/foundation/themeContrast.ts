// Contrast between theme colours ("#rrggbb"), and highlight colours (selection, search
// matches) strong enough to see on a theme's background whatever its accent is.

function channels(colour: string): [number, number, number] {
  const hex = /^#([0-9a-f]{6})/i.exec(colour)?.[1];
  if (hex === undefined) throw new Error(`not a #rrggbb colour: ${colour}`);
  return [0, 2, 4].map((i) => parseInt(hex.slice(i, i + 2), 16)) as [number, number, number];
}

/** Relative luminance as the contrast ratio defines it. */
function luminance(colour: string): number {
  const [r, g, b] = channels(colour).map((c) => {
    const s = c / 255;
    return s <= 0.03928 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4;
  }) as [number, number, number];
  return 0.2126 * r + 0.7152 * g + 0.0722 * b;
}

/** The contrast ratio of two colours, from 1 (the same) to 21 (black on white). */
export function contrastRatio(a: string, b: string): number {
  const la = luminance(a);
  const lb = luminance(b);
  return (Math.max(la, lb) + 0.05) / (Math.min(la, lb) + 0.05);
}

/** `from` moved toward `to` by `amount` (0 to 1), as "#rrggbb". */
export function mixColours(from: string, to: string, amount: number): string {
  const a = channels(from);
  const b = channels(to);
  return `#${a
    .map((c, i) => Math.round(c + ((b[i] as number) - c) * amount).toString(16).padStart(2, "0"))
    .join("")}`;
}

/** A highlight stands out from the background at this ratio at least. */
export const VISIBLE_CONTRAST = 2;
/** Text keeps this ratio on a highlight when the theme's colours allow it. */
export const READABLE_CONTRAST = 4.5;

export interface Highlight {
  background: string;
  /** Set when the theme's text would be hard to read on the highlight. */
  foreground?: string;
}

/**
 * The least tint of `tint` over `background` that stands out by `visible`, keeping `text`
 * readable on it. A tint too close to the background is replaced by the text colour; text
 * that cannot stay readable on it gets the most contrasting of `darkest`/`lightest`.
 */
export function visibleHighlight(
  background: string,
  tint: string,
  text: string,
  options: { visible?: number; darkest?: string; lightest?: string } = {},
): Highlight {
  const visible = options.visible ?? VISIBLE_CONTRAST;
  let firstVisible: string | null = null;
  for (const colour of [tint, text]) {
    for (let step = 5; step <= 20; step++) {
      const mixed = mixColours(background, colour, step / 20);
      if (contrastRatio(mixed, background) < visible) continue;
      if (contrastRatio(text, mixed) >= READABLE_CONTRAST) return { background: mixed };
      firstVisible ??= mixed;
      break;
    }
    if (firstVisible !== null) break;
  }
  const chosen = firstVisible ?? mixColours(background, text, 0.5);
  const candidates = [text, options.darkest ?? "#000000", options.lightest ?? "#ffffff"];
  const foreground = candidates.reduce((best, c) =>
    contrastRatio(c, chosen) > contrastRatio(best, chosen) ? c : best,
  );
  return foreground === text ? { background: chosen } : { background: chosen, foreground };
}
