// Every text the request layer reports through `onError`.

export const NOT_CONNECTED_MESSAGE =
  "Not connected to Tarsel. Open Settings → Platform Connection to sign in before using the Assistant.";

export const OUT_OF_CREDITS_MESSAGE =
  "Out of credits. Enable BYOK in Settings → BYOK Keys to keep going with your own provider key.";

export const OSRIC_WAKING_MESSAGE = "Osric is still waking. Give him a few seconds and ask again.";

export const MODEL_WAKING_MESSAGE = "The model is still waking. Give it a few seconds and ask again.";

export const GENERIC_FAILURE_MESSAGE = "He did not answer this time. Give it a moment and try again.";

export function failedStatusMessage(status: number): string {
  return `Assistant request failed (${status}).`;
}
