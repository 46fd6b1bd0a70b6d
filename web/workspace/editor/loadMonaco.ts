// Loads the code editor the first time one is shown, so it never slows the app's start.
export type MonacoApi = typeof import("monaco-editor/esm/vs/editor/editor.api.js");

let loading: Promise<MonacoApi> | null = null;

export function loadMonaco(): Promise<MonacoApi> {
  loading ??= import("./monacoBundle").then(
    (bundle) => bundle.monaco,
    (err: unknown) => {
      // A later showing may try again.
      loading = null;
      throw err;
    },
  );
  return loading;
}
