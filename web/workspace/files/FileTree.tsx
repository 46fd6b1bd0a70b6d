// The working folder as a tree: one folder is listed when it is expanded, names its
// .gitignore lists are hidden, files open in the editor and can be dragged onto a terminal.
import { ChevronDown, ChevronRight, FileText, Folder, FolderOpen, RefreshCw } from "lucide-react";
import { useCallback, useEffect, useMemo, useRef, useState } from "react";

import { IconButton } from "../../frame/IconButton";
import { useEditorStore } from "../editor/editorStore";
import { baseName, type FileEntry, joinPath, readDir, readTextFile } from "./fileSystem";
import { isHiddenName, parseGitignore } from "./gitignore";
import { TreeContextMenu } from "./TreeContextMenu";
import { treeKeyAction, visibleRows, type TreeRow } from "./treeRows";
import "./files.css";

/** A folder's shown entries; a folder that cannot be read is empty. */
async function loadListing(folder: string): Promise<FileEntry[]> {
  const entries = await readDir(folder).catch((): FileEntry[] => []);
  const hasRules = entries.some((entry) => entry.name === ".gitignore" && !entry.isDir);
  const rules = hasRules
    ? parseGitignore(await readTextFile(joinPath(folder, ".gitignore")).catch(() => ""))
    : [];
  return entries.filter((entry) => !isHiddenName(entry.name, rules));
}

/** The "file:///" form of a path, as file managers put it on a drag. */
export function fileUrl(path: string): string {
  const segments = path.replace(/\\/g, "/").replace(/^\/+/, "").split("/");
  return `file:///${segments.map(encodeURIComponent).join("/")}`;
}

interface TreeState {
  listings: Map<string, FileEntry[]>;
  loading: Set<string>;
  expanded: Set<string>;
  selected: string | null;
}

const freshState = (root: string): TreeState => ({
  listings: new Map(),
  loading: new Set(),
  expanded: new Set([root]),
  selected: root,
});

export function FileTree({ folder }: { folder: string }) {
  const [state, setState] = useState<TreeState>(() => freshState(folder));
  const [menu, setMenu] = useState<{ entry: FileEntry; x: number; y: number } | null>(null);
  const rootRef = useRef(folder);
  const treeRef = useRef<HTMLDivElement>(null);

  const load = useCallback((path: string) => {
    const root = rootRef.current;
    setState((s) => ({ ...s, loading: new Set(s.loading).add(path) }));
    void loadListing(path).then((entries) => {
      // A listing for a root the tree has left behind is dropped.
      if (rootRef.current !== root) return;
      setState((s) => {
        const loading = new Set(s.loading);
        loading.delete(path);
        return { ...s, loading, listings: new Map(s.listings).set(path, entries) };
      });
    });
  }, []);

  // A new working folder starts a new tree, its root expanded and selected.
  useEffect(() => {
    rootRef.current = folder;
    setState(freshState(folder));
    setMenu(null);
    load(folder);
  }, [folder, load]);

  const stateRef = useRef(state);
  stateRef.current = state;
  // Listings of collapsed folders are forgotten; the shown ones stay until their new
  // listing replaces them, so the tree does not flicker shut.
  const refresh = useCallback(() => {
    const { expanded } = stateRef.current;
    setState((s) => ({
      ...s,
      listings: new Map([...s.listings].filter(([path]) => s.expanded.has(path))),
    }));
    for (const path of expanded) load(path);
  }, [load]);

  const root: FileEntry = useMemo(() => ({ name: baseName(folder), path: folder, isDir: true }), [folder]);
  const rows = useMemo(() => visibleRows(root, state.listings, state.expanded), [root, state.listings, state.expanded]);

  const setExpanded = (path: string, open: boolean): void => {
    setState((s) => {
      const expanded = new Set(s.expanded);
      if (open) expanded.add(path);
      else expanded.delete(path);
      return { ...s, expanded };
    });
    if (open && !state.listings.has(path)) load(path);
  };

  const activate = (entry: FileEntry): void => {
    setState((s) => ({ ...s, selected: entry.path }));
    if (entry.isDir) setExpanded(entry.path, !state.expanded.has(entry.path));
    else void useEditorStore.getState().openFile(entry.path);
  };

  const onKeyDown = (event: React.KeyboardEvent): void => {
    const action = treeKeyAction(event.key, rows, state.selected, state.expanded);
    if (action === null) return;
    event.preventDefault();
    const entry = rows.find((row) => row.entry.path === action.path)?.entry;
    if (action.kind === "select") setState((s) => ({ ...s, selected: action.path }));
    else if (action.kind === "expand") setExpanded(action.path, true);
    else if (action.kind === "collapse") setExpanded(action.path, false);
    else if (entry) activate(entry);
  };

  useEffect(() => {
    const row = treeRef.current?.querySelector('[aria-selected="true"]');
    row?.scrollIntoView({ block: "nearest" });
  }, [state.selected]);

  // The changed folder is listed again even when collapsed; the refresh lists the open ones.
  const afterChange = (changed: string): void => {
    if (!stateRef.current.expanded.has(changed)) load(changed);
    refresh();
  };

  return (
    <div className="hv-tree-wrap">
      <div className="hv-tree-header">
        <span className="hv-tree-title" title={folder}>
          {root.name}
        </span>
        <IconButton label="Refresh" icon={RefreshCw} iconSize={13} className="hv-tree-refresh" onClick={refresh} />
      </div>
      <div
        ref={treeRef}
        className="hv-tree hv-scroll-thin"
        role="tree"
        aria-label="Files"
        tabIndex={0}
        onKeyDown={onKeyDown}
      >
        {rows.map((row) => (
          <TreeItem
            key={row.entry.path}
            row={row}
            expanded={state.expanded.has(row.entry.path)}
            loading={state.loading.has(row.entry.path)}
            selected={state.selected === row.entry.path}
            onActivate={activate}
            onMenu={(entry, x, y) => {
              setState((s) => ({ ...s, selected: entry.path }));
              setMenu({ entry, x, y });
            }}
          />
        ))}
      </div>
      {menu && (
        <TreeContextMenu
          entry={menu.entry}
          x={menu.x}
          y={menu.y}
          onClose={() => setMenu(null)}
          onChanged={afterChange}
        />
      )}
    </div>
  );
}

interface TreeItemProps {
  row: TreeRow;
  expanded: boolean;
  loading: boolean;
  selected: boolean;
  onActivate(entry: FileEntry): void;
  onMenu(entry: FileEntry, x: number, y: number): void;
}

function TreeItem({ row, expanded, loading, selected, onActivate, onMenu }: TreeItemProps) {
  const { entry, level } = row;
  const Chevron = expanded ? ChevronDown : ChevronRight;
  const Icon = entry.isDir ? (expanded ? FolderOpen : Folder) : FileText;
  return (
    <div
      role="treeitem"
      aria-level={level + 1}
      aria-selected={selected}
      aria-expanded={entry.isDir ? expanded : undefined}
      className={`hv-tree-row${selected ? " hv-tree-row-selected" : ""}`}
      style={{ paddingLeft: 8 + 12 * level }}
      data-path={entry.path}
      title={entry.path}
      draggable={!entry.isDir}
      onDragStart={(event) => {
        if (entry.isDir) return;
        event.dataTransfer.setData("text/plain", entry.path);
        event.dataTransfer.setData("text/uri-list", fileUrl(entry.path));
        event.dataTransfer.effectAllowed = "copy";
      }}
      onClick={() => onActivate(entry)}
      onContextMenu={(event) => {
        event.preventDefault();
        onMenu(entry, event.clientX, event.clientY);
      }}
    >
      {entry.isDir ? <Chevron size={12} className="hv-tree-chevron" aria-hidden="true" /> : <span className="hv-tree-chevron" />}
      <Icon size={14} className={entry.isDir ? "hv-tree-folder-icon" : "hv-tree-file-icon"} aria-hidden="true" />
      <span className="hv-tree-name">
        {entry.name}
        {loading && expanded ? "…" : ""}
      </span>
    </div>
  );
}
