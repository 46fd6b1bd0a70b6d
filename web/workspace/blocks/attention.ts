// The "needs you" heuristic: does a running block's output end like a question to the user?

/** Only the end of the output counts: a question asked long ago was answered. */
export const ATTENTION_WINDOW = 600;

export const AWAITING_INPUT_PATTERNS: readonly RegExp[] = [
  new RegExp(
    String.raw`\b(?:do you want|would you like) to ` +
      String.raw`(?:proceed|continue|allow|run|make this edit)\b[\s\S]{0,200}$`,
    "i",
  ),
  /do you trust the files in this folder/i,
  /\[?\(?y\/n\)?\]?\s*[:>]?\s*$/i,
  /\[y\/N\]\s*[:>]?\s*$/i,
  /\[Y\/n\]\s*[:>]?\s*$/i,
  /press enter to continue/i,
  /waiting for your (?:input|approval|confirmation)/i,
  /❯\s*1\.\s*yes/i,
  /approve .+?\?\s*\[y\]es\s*·\s*\[n\]o(?:\s*·\s*\[a\]lways this session)?\s*›?\s*$/i,
];

/** Tests plain (stripped) output. */
export function isAwaitingInput(output: string): boolean {
  const tail = output.slice(-ATTENTION_WINDOW);
  return AWAITING_INPUT_PATTERNS.some((pattern) => pattern.test(tail));
}
