// The answer pace of the house model, asked for by a leading "/fast" or "/deep".

export type Pace = "fast" | "deep";

const TYPED_PACE = /^\s*\/(fast|deep)(\s|$)/i;

/** The message as sent: with the chosen pace in front, unless it already names one. */
export function withPace(text: string, pace: Pace): string {
  return TYPED_PACE.test(text) ? text : `/${pace} ${text}`;
}
