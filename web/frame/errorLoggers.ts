// Console lines for errors that nothing else caught.

export function installErrorLoggers(target: Window = window): () => void {
  const onError = (event: ErrorEvent) => {
    console.error("[window.error]", event.message, event.filename, event.lineno, event.error);
  };
  const onRejection = (event: PromiseRejectionEvent) => {
    console.error("[unhandledrejection]", event.reason);
  };
  target.addEventListener("error", onError);
  target.addEventListener("unhandledrejection", onRejection);
  return () => {
    target.removeEventListener("error", onError);
    target.removeEventListener("unhandledrejection", onRejection);
  };
}
