// Quick open: a search field at the top of the window over the files of the working folder.
// The folder is walked once per opening (bounded), then every keystroke ranks in memory. The
// last walks are kept, so a second opening lists at once while a fresh walk replaces them.
import { FileText } from "lucide-react";
import { useEffect, useMemo, useRef, useState } from "react";
import { createPortal } from "react-dom";

import { Popover } from "../../frame/Popover";
import { useEditorStore } from "../editor/editorStore";
import { walkFiles } from "./fileSystem";
import { indexFiles, rankIndexed } from "./quickOpen";
import "./files.css";

const KEPT_WALKS = 4;
/** The latest walk of each recent folder, the newest last. */
const recentWalks = new Map<string, string[]>();

function keepWalk(folder: string, files: string[]): void {
  recentWalks.delete(folder);
  recentWalks.set(folder, files);
  for (const oldest of recentWalks.keys()) {
    if (recentWalks.size <= KEPT_WALKS) break;
    recentWalks.delete(oldest);
  }
}

function useWalkedFiles(folder: string | null): string[] | null {
  const [files, setFiles] = useState<string[] | null>(() =>
    folder === null ? [] : (recentWalks.get(folder) ?? null),
  );
  useEffect(() => {
    if (folder === null) return;
    let live = true;
    void walkFiles(folder).then((found) => {
      keepWalk(folder, found);
      if (live) setFiles(found);
    });
    return () => {
      live = false;
    };
  }, [folder]);
  return files;
}

export function QuickOpen({ onClose }: { onClose: () => void }) {
  const folder = useEditorStore((state) => state.workingFolder);
  const files = useWalkedFiles(folder);
  const [query, setQuery] = useState("");
  const [selected, setSelected] = useState(0);
  const field = useRef<HTMLInputElement>(null);
  const list = useRef<HTMLUListElement>(null);

  const index = useMemo(() => indexFiles(files ?? [], folder ?? ""), [files, folder]);
  const results = useMemo(() => rankIndexed(index, query), [index, query]);
  const shown = Math.min(selected, Math.max(0, results.length - 1));

  // After the popover has taken focus for itself.
  useEffect(() => field.current?.focus(), []);

  useEffect(() => {
    list.current?.querySelector('[aria-selected="true"]')?.scrollIntoView({ block: "nearest" });
  }, [shown, results]);

  const open = (path: string | undefined): void => {
    if (path === undefined) return;
    onClose();
    void useEditorStore.getState().openFile(path);
  };

  const onKeyDown = (event: React.KeyboardEvent): void => {
    const move = (to: number) => {
      event.preventDefault();
      setSelected(Math.max(0, Math.min(results.length - 1, to)));
    };
    if (event.key === "ArrowDown") move(shown + 1);
    else if (event.key === "ArrowUp") move(shown - 1);
    else if (event.key === "Enter") {
      event.preventDefault();
      open(results[shown]?.path);
    }
  };

  let status: string | null = null;
  if (folder !== null && files === null) status = "Indexing files…";
  else if (folder !== null && results.length === 0) status = "No matching files.";

  return createPortal(
    <Popover label="Quick open" className="hv-quick-open" onClose={onClose}>
      <input
        ref={field}
        className="hv-quick-open-field"
        spellCheck={false}
        placeholder={folder === null ? "No working folder set" : "Search files…"}
        value={query}
        onChange={(event) => {
          setQuery(event.target.value);
          setSelected(0);
        }}
        onKeyDown={onKeyDown}
      />
      {status !== null && <p className="hv-quick-open-status">{status}</p>}
      {results.length > 0 && (
        <ul ref={list} className="hv-quick-open-list hv-scroll-thin" role="listbox">
          {results.map((item, index) => (
            <li
              key={item.path}
              role="option"
              aria-selected={index === shown}
              className="hv-quick-open-row"
              onMouseEnter={() => setSelected(index)}
              onMouseDown={(event) => event.preventDefault()}
              onClick={() => open(item.path)}
            >
              <FileText size={14} aria-hidden="true" className="hv-quick-open-icon" />
              <span className="hv-quick-open-name">{item.name}</span>
              <span className="hv-quick-open-path">{item.relative}</span>
            </li>
          ))}
        </ul>
      )}
    </Popover>,
    document.body,
  );
}
