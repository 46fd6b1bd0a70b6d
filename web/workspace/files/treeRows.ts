// The file tree as rows on screen, and what the tree's keys do to them. Pure: the view
// owns the listings and the expanded set.
import type { FileEntry } from "./fileSystem";

export interface TreeRow {
  entry: FileEntry;
  level: number;
  /** The folder row above it; null for the root. */
  parent: string | null;
}

/** Every row shown: the root, then the loaded listings of expanded folders, depth first. */
export function visibleRows(
  root: FileEntry,
  listings: ReadonlyMap<string, readonly FileEntry[]>,
  expanded: ReadonlySet<string>,
): TreeRow[] {
  const rows: TreeRow[] = [];
  const add = (entry: FileEntry, level: number, parent: string | null): void => {
    rows.push({ entry, level, parent });
    if (!entry.isDir || !expanded.has(entry.path)) return;
    for (const child of listings.get(entry.path) ?? []) add(child, level + 1, entry.path);
  };
  add(root, 0, null);
  return rows;
}

export type TreeKeyAction =
  | { kind: "select"; path: string }
  | { kind: "expand"; path: string }
  | { kind: "collapse"; path: string }
  | { kind: "activate"; path: string };

/** What `key` does with `selected` among `rows`, or null when the key is not the tree's. */
export function treeKeyAction(
  key: string,
  rows: readonly TreeRow[],
  selected: string | null,
  expanded: ReadonlySet<string>,
): TreeKeyAction | null {
  if (rows.length === 0) return null;
  const index = Math.max(0, rows.findIndex((row) => row.entry.path === selected));
  const row = rows[index] as TreeRow;
  const select = (at: number): TreeKeyAction => ({
    kind: "select",
    path: (rows[Math.max(0, Math.min(rows.length - 1, at))] as TreeRow).entry.path,
  });
  const open = row.entry.isDir && expanded.has(row.entry.path);
  switch (key) {
    case "ArrowDown":
      return select(selected === null ? 0 : index + 1);
    case "ArrowUp":
      return select(index - 1);
    case "Home":
      return select(0);
    case "End":
      return select(rows.length - 1);
    case "ArrowRight":
      if (!row.entry.isDir) return null;
      if (!open) return { kind: "expand", path: row.entry.path };
      return rows[index + 1]?.parent === row.entry.path ? select(index + 1) : null;
    case "ArrowLeft":
      if (open) return { kind: "collapse", path: row.entry.path };
      return row.parent === null ? null : { kind: "select", path: row.parent };
    case "Enter":
      return { kind: "activate", path: row.entry.path };
    default:
      return null;
  }
}
