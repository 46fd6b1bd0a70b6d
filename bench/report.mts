// Small helpers shared by the benchmark scripts: summary statistics and aligned text output.

export function median(xs: number[]): number {
  if (xs.length === 0) return NaN;
  const sorted = [...xs].sort((a, b) => a - b);
  const mid = sorted.length >> 1;
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
}

/** The q-quantile by nearest rank. */
export function quantile(xs: number[], q: number): number {
  if (xs.length === 0) return NaN;
  const sorted = [...xs].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.max(0, Math.ceil(q * sorted.length) - 1))];
}

export function fmt(x: number, digits: number): string {
  return x.toLocaleString("en-US", { minimumFractionDigits: digits, maximumFractionDigits: digits });
}

export function heading(title: string): void {
  console.log();
  console.log(title);
  console.log("-".repeat(title.length));
}

/** One line of columns: the first left-aligned, the rest right-aligned to `widths`. */
export function row(cells: string[], widths: number[]): void {
  const [first, ...rest] = cells;
  const firstWidth = 2 + Math.max(24, first.length);
  console.log(("  " + first).padEnd(firstWidth) + rest.map((c, i) => c.padStart(widths[i] ?? 12)).join(""));
}
