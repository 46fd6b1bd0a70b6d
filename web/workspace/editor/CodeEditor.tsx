// The code editor itself: one editor instance for the panel and one text model per open
// file, so switching tabs keeps each file's undo history and scroll position.
import { useEffect, useRef, useState } from "react";
import type { editor } from "monaco-editor/esm/vs/editor/editor.api.js";

import { themeOrDefault } from "../../foundation/themes";
import { useWorkspaceStore } from "../workspaceStore";
import { useEditorStore, type EditorTab } from "./editorStore";
import type { MonacoApi } from "./loadMonaco";
import { useMonaco } from "./useMonaco";

// Models outlive the editor instance (the panel may be hidden and shown again); a model is
// dropped when its tab closes.
const models = new Map<string, editor.ITextModel>();
/** The text each model is known to hold, so a large file is not read out of it to compare. */
const knownText = new WeakMap<editor.ITextModel, string>();

function modelFor(api: MonacoApi, tab: EditorTab): editor.ITextModel {
  let model = models.get(tab.path);
  if (!model || model.isDisposed()) {
    model = api.editor.createModel(tab.content, tab.language, api.Uri.file(tab.path));
    models.set(tab.path, model);
    knownText.set(model, tab.content);
  }
  return model;
}

/** Disposes the models of files that are no longer open. */
export function dropClosedModels(openPaths: readonly string[]): void {
  for (const [path, model] of models) {
    if (openPaths.includes(path)) continue;
    model.dispose();
    models.delete(path);
  }
}

function useEditorOptions(): editor.IEditorOptions & { theme: string; tabSize: number } {
  const fontSize = useWorkspaceStore((state) => state.fontSize);
  const fontFamily = useWorkspaceStore((state) => state.fontFamily);
  const tabSize = useWorkspaceStore((state) => state.tabSize);
  const wordWrap = useWorkspaceStore((state) => state.wordWrap);
  const minimap = useWorkspaceStore((state) => state.minimap);
  const theme = useWorkspaceStore((state) => themeOrDefault(state.themeName).editorTheme);
  return {
    theme,
    fontSize,
    fontFamily,
    tabSize,
    wordWrap: wordWrap ? "on" : "off",
    minimap: { enabled: minimap },
  };
}

/**
 * `tab` null: no file is shown. The editor is made all the same, while the panel shows, so
 * that opening the first file does not also wait for the editor to be built.
 */
export function CodeEditor({ tab }: { tab: EditorTab | null }) {
  const host = useRef<HTMLDivElement>(null);
  const { api, loadError } = useMonaco();
  const [instance, setInstance] = useState<editor.IStandaloneCodeEditor | null>(null);
  const options = useEditorOptions();
  const optionsRef = useRef(options);
  optionsRef.current = options;

  useEffect(() => {
    if (!api || !host.current) return;
    const created = api.editor.create(host.current, {
      ...optionsRef.current,
      model: null,
      automaticLayout: true,
      scrollBeyondLastLine: false,
    });
    setInstance(created);
    return () => {
      setInstance(null);
      created.dispose();
    };
  }, [api]);

  const { theme, fontSize, fontFamily, tabSize, wordWrap, minimap } = options;
  useEffect(() => {
    if (!api || !instance) return;
    api.editor.setTheme(theme);
    instance.updateOptions({ fontSize, fontFamily, tabSize, wordWrap, minimap });
    instance.getModel()?.updateOptions({ tabSize });
  }, [api, instance, theme, fontSize, fontFamily, tabSize, wordWrap, minimap]);

  // The shown file: its model, and every edit back into the store.
  const path = tab?.path ?? null;
  useEffect(() => {
    if (!api || !instance) return;
    if (path === null) {
      instance.setModel(null);
      return;
    }
    const current = useEditorStore.getState().tabs.find((candidate) => candidate.path === path);
    if (!current) return;
    const model = modelFor(api, current);
    instance.setModel(model);
    const edits = model.onDidChangeContent(() => {
      const text = model.getValue();
      knownText.set(model, text);
      useEditorStore.getState().updateContent(path, text);
    });
    return () => edits.dispose();
  }, [api, instance, path]);

  // Text that changed in the store rather than in the editor (a reload from disk).
  const content = tab?.content ?? null;
  useEffect(() => {
    if (path === null || content === null) return;
    const model = models.get(path);
    // The editor's own edit coming back, or the text the model was made from.
    if (!model || model.isDisposed() || knownText.get(model) === content) return;
    if (model.getValue() === content) {
      knownText.set(model, content);
      return;
    }
    // As one undoable edit, so the user can step back to what they saw before the reload.
    model.pushEditOperations([], [{ range: model.getFullModelRange(), text: content }], () => null);
  }, [path, content, instance]);

  return (
    <div className="hv-code-editor" data-idle={path === null || undefined}>
      <div ref={host} className="hv-code-editor-host" data-path={path ?? undefined} />
      {loadError !== null && (
        <p className="hv-editor-load-error" role="alert">
          The code editor could not load: {loadError}
        </p>
      )}
    </div>
  );
}
