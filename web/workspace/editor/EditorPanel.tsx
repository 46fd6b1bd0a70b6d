// The "Editor" panel of the right rail: the strip of open files, the save error of the shown
// one, the code editor, and quick open (modifier+P) while the panel is shown.
import { X } from "lucide-react";
import { useCallback, useEffect, useState } from "react";

import { watchPath } from "../files/fileSystem";
import { QuickOpen } from "../files/QuickOpen";
import { isQuickOpenKey } from "./editorKeys";
import { CodeEditor, dropClosedModels } from "./CodeEditor";
import { useEditorStore, type EditorTab } from "./editorStore";
import { loadMonaco } from "./loadMonaco";
import "./editor.css";

// A change on disk is taken once the writer has paused this long.
const WATCH_DELAY_MS = 300;

export const closeDirtyQuestion = (name: string): string =>
  `${name} has unsaved changes. Close without saving?`;

/** Closes a tab, asking first when it holds unsaved changes; true when it closed. */
export function closeTabAsking(path: string): boolean {
  const store = useEditorStore.getState();
  const tab = store.tabs.find((candidate) => candidate.path === path);
  if (!tab) return false;
  if (store.isDirty(path) && !window.confirm(closeDirtyQuestion(tab.name))) return false;
  store.closeTab(path);
  return true;
}

function useWatchedFile(path: string | null): void {
  useEffect(() => {
    if (path === null) return;
    let stop: (() => Promise<void>) | null = null;
    let live = true;
    watchPath(path, () => void useEditorStore.getState().reloadFromDisk(path), WATCH_DELAY_MS).then(
      (unwatch) => {
        if (live) stop = unwatch;
        else void unwatch().catch(() => {});
      },
      // A file that cannot be watched is still edited; it just does not follow the disk.
      () => {},
    );
    return () => {
      live = false;
      void stop?.().catch(() => {});
    };
  }, [path]);
}

function useQuickOpenKey(open: () => void): void {
  useEffect(() => {
    const onKeyDown = (event: KeyboardEvent): void => {
      if (!isQuickOpenKey(event)) return;
      event.preventDefault();
      event.stopPropagation();
      open();
    };
    window.addEventListener("keydown", onKeyDown, true);
    return () => window.removeEventListener("keydown", onKeyDown, true);
  }, [open]);
}

export function EditorPanel() {
  const tabs = useEditorStore((state) => state.tabs);
  const activePath = useEditorStore((state) => state.activePath);
  const active = tabs.find((tab) => tab.path === activePath) ?? null;
  const [quickOpen, setQuickOpen] = useState(false);

  useWatchedFile(active?.path ?? null);
  useQuickOpenKey(useCallback(() => setQuickOpen(true), []));
  useEffect(() => dropClosedModels(tabs.map((tab) => tab.path)), [tabs]);
  // The code editor takes a moment to load: start once the panel shows, before a file is
  // picked. The editor reports a failure itself when it is needed.
  useEffect(() => void loadMonaco().catch(() => {}), []);

  return (
    <div className="hv-editor">
      <TabStrip tabs={tabs} activePath={activePath} />
      {active?.saveError !== undefined && (
        <div className="hv-editor-save-error" role="alert">
          Could not save "{active.name}": {active.saveError}
        </div>
      )}
      <CodeEditor tab={active} />
      {!active && (
        <p className="hv-editor-empty">Open a file from the file browser, or press Ctrl+P to search files.</p>
      )}
      {quickOpen && <QuickOpen onClose={() => setQuickOpen(false)} />}
    </div>
  );
}

function TabStrip({ tabs, activePath }: { tabs: EditorTab[]; activePath: string | null }) {
  const isDirty = useEditorStore((state) => state.isDirty);
  if (tabs.length === 0) return <div className="hv-editor-tabs hv-editor-tabs-empty">No files open</div>;
  const show = (path: string): void => {
    const store = useEditorStore.getState();
    store.setActive(path);
    void store.reloadFromDisk(path);
  };
  return (
    <div className="hv-editor-tabs hv-scroll-thin" role="tablist" aria-label="Open files">
      {tabs.map((tab) => {
        const selected = tab.path === activePath;
        return (
          <div key={tab.path} className={`hv-editor-tab${selected ? " hv-editor-tab-active" : ""}`} title={tab.path}>
            <button
              type="button"
              role="tab"
              aria-selected={selected}
              className="hv-editor-tab-name"
              onMouseDown={(event) => {
                if (event.button === 0) show(tab.path);
              }}
              onKeyDown={(event) => {
                if (event.key === "Enter" || event.key === " ") show(tab.path);
              }}
            >
              {tab.name}
              {isDirty(tab.path) && <span className="hv-editor-dirty" aria-label="Unsaved changes" />}
            </button>
            <button
              type="button"
              className="hv-editor-tab-close"
              aria-label={`Close ${tab.name}`}
              onClick={() => closeTabAsking(tab.path)}
            >
              <X size={12} aria-hidden="true" />
            </button>
          </div>
        );
      })}
    </div>
  );
}
