// Connects dictation to the platform session and to the page's own text targets.
import { getAuthToken, loadAuthToken } from "../platform/authToken";
import { loadOrigin, platformOrigin } from "../platform/origin";
import { setVoiceConfig } from "./transcribe";
import { deliverVoiceText } from "./voiceTarget";

let configured = false;

export function configureVoice(): void {
  if (configured) return;
  configured = true;
  const apply = (platformUrl: string): void =>
    setVoiceConfig({
      platformUrl,
      getAuthToken: async () => {
        await loadAuthToken();
        return getAuthToken();
      },
      injectHandler: deliverVoiceText,
    });
  apply(platformOrigin());
  void loadOrigin().then(apply);
}
