// The request body in the shape of the model's provider, as the proxy forwards it.
import type { ChatMessage } from "./history";
import type { Provider } from "./models";

export const ANTHROPIC_MAX_TOKENS = 16_000;
export const CHAT_MAX_TOKENS = 2_048;

type Payload = Record<string, unknown>;

export function buildPayload(
  provider: Provider,
  model: string,
  context: string,
  history: readonly ChatMessage[],
): Payload {
  const messages = history.map(({ role, content }) => ({ role, content }));
  const withSystem = context === "" ? messages : [{ role: "system", content: context }, ...messages];
  switch (provider) {
    case "anthropic":
      return { model, max_tokens: ANTHROPIC_MAX_TOKENS, system: context, messages };
    case "osric":
      return { model, stream: true, tarsel_tools: true, messages: withSystem };
    default:
      return { model, max_tokens: CHAT_MAX_TOKENS, messages: withSystem };
  }
}
