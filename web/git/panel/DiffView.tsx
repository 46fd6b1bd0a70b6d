// A read-only side-by-side diff in the bundled code editor. The editor computes the diff in
// its worker and draws only the visible lines, so a large file does not hold the page.
import { useEffect, useRef, useState } from "react";
import type { editor } from "monaco-editor/esm/vs/editor/editor.api.js";

import { themeOrDefault } from "../../foundation/themes";
import { useMonaco } from "../../workspace/editor/useMonaco";
import { languageForPath } from "../../workspace/files/fileSystem";
import { useWorkspaceStore } from "../../workspace/workspaceStore";

interface DiffViewProps {
  path: string;
  original: string;
  modified: string;
  /** The cursor line of the right side, or null when it has none. */
  onCursorLine?: (line: number | null) => void;
}

export function DiffView({ path, original, modified, onCursorLine }: DiffViewProps) {
  const host = useRef<HTMLDivElement>(null);
  const { api, loadError } = useMonaco();
  const [diff, setDiff] = useState<editor.IStandaloneDiffEditor | null>(null);
  const theme = useWorkspaceStore((state) => themeOrDefault(state.themeName).editorTheme);
  const fontSize = useWorkspaceStore((state) => state.fontSize);
  const fontFamily = useWorkspaceStore((state) => state.fontFamily);
  /** The editor while it lives: unmounting disposes it before the models are let go. */
  const live = useRef<editor.IStandaloneDiffEditor | null>(null);
  const cursorRef = useRef(onCursorLine);
  cursorRef.current = onCursorLine;

  useEffect(() => {
    if (!api || !host.current) return;
    const created = api.editor.createDiffEditor(host.current, {
      readOnly: true,
      originalEditable: false,
      renderSideBySide: true,
      useInlineViewWhenSpaceIsLimited: false,
      minimap: { enabled: false },
      automaticLayout: true,
      scrollBeyondLastLine: false,
    });
    const cursor = created.getModifiedEditor().onDidChangeCursorPosition((event) => {
      cursorRef.current?.(event.position.lineNumber);
    });
    live.current = created;
    setDiff(created);
    return () => {
      live.current = null;
      cursor.dispose();
      setDiff(null);
      created.dispose();
    };
  }, [api]);

  useEffect(() => {
    if (!api || !diff) return;
    api.editor.setTheme(theme);
    diff.updateOptions({ fontSize, fontFamily });
  }, [api, diff, theme, fontSize, fontFamily]);

  useEffect(() => {
    if (!api || !diff) return;
    const language = languageForPath(path);
    // Models without a file address, so they never collide with the editor's open files.
    const models = {
      original: api.editor.createModel(original, language),
      modified: api.editor.createModel(modified, language),
    };
    diff.setModel(models);
    cursorRef.current?.(null);
    return () => {
      if (live.current === diff) diff.setModel(null);
      models.original.dispose();
      models.modified.dispose();
    };
  }, [api, diff, path, original, modified]);

  return (
    <div className="hv-code-editor">
      <div ref={host} className="hv-code-editor-host hv-wt-diff-host" data-path={path} />
      {loadError !== null && (
        <p className="hv-editor-load-error" role="alert">
          The code editor could not load: {loadError}
        </p>
      )}
    </div>
  );
}
