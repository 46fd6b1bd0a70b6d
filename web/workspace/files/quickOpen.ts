// Quick open's ranking: a fuzzy match of the typed letters against each file's path relative
// to the working folder, where a match in the file's own name counts double and runs of
// consecutive letters count more the longer they get.
import { baseName } from "./fileSystem";

export const QUICK_OPEN_LIMIT = 50;

export interface QuickOpenItem {
  path: string;
  name: string;
  /** The path below the working folder. */
  relative: string;
}

/** `path` without the folder prefix and the separators after it. */
export function relativePath(folder: string, path: string): string {
  const rest = folder !== "" && path.startsWith(folder) ? path.slice(folder.length) : path;
  return rest.replace(/^[\\/]+/, "");
}

/**
 * The query's letters found in order in `text`: each adds 1 plus the length of the run of
 * consecutive matches it extends; 0 when some letter is missing.
 */
export function fuzzyScore(query: string, text: string): number {
  let score = 0;
  let run = 0;
  let from = 0;
  for (const ch of query) {
    const at = text.indexOf(ch, from);
    if (at < 0) return 0;
    run = at === from && from > 0 ? run + 1 : 1;
    score += 1 + run;
    from = at + ch.length;
  }
  return score;
}

/** The walked files with what ranking reads of each, worked out once per walk, not per key. */
export interface FileIndex {
  items: QuickOpenItem[];
  /** Lower-case relative path and file name of each item. */
  lowerRelative: string[];
  lowerName: string[];
}

export function indexFiles(files: readonly string[], folder: string): FileIndex {
  const items: QuickOpenItem[] = [];
  const lowerRelative: string[] = [];
  const lowerName: string[] = [];
  for (const path of files) {
    const relative = relativePath(folder, path);
    items.push({ path, name: baseName(path), relative });
    const lower = relative.toLowerCase();
    lowerRelative.push(lower);
    lowerName.push(baseName(lower));
  }
  return { items, lowerRelative, lowerName };
}

/** The indexed files to show for `query`, best first, at most `limit`. */
export function rankIndexed(index: FileIndex, query: string, limit = QUICK_OPEN_LIMIT): QuickOpenItem[] {
  const wanted = query.trim().toLowerCase();
  if (wanted === "") return index.items.slice(0, limit);
  const scored: { at: number; score: number }[] = [];
  for (let at = 0; at < index.items.length; at++) {
    const whole = fuzzyScore(wanted, index.lowerRelative[at]!);
    // A name is part of its path: no match in the path, none in the name either.
    if (whole === 0) continue;
    scored.push({ at, score: 2 * fuzzyScore(wanted, index.lowerName[at]!) + whole });
  }
  // Array.prototype.sort is stable: equal scores keep the walk's order.
  scored.sort((a, b) => b.score - a.score);
  return scored.slice(0, limit).map((entry) => index.items[entry.at]!);
}
