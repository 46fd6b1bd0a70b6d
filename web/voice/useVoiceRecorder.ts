// The widget's view of the single recorder, wired to the native bridge, the voice record
// and the platform.
import { useEffect, useSyncExternalStore } from "react";

import { invoke } from "../foundation/ipc";
import { VoiceRecorder, type RecorderSnapshot } from "./recorder";
import { applyCustomInstructions, transcribeCloud, voiceConfig, type VoiceTarget } from "./transcribe";
import { useVoiceStore } from "./voiceStore";

let shared: VoiceRecorder | null = null;

function recorder(): VoiceRecorder {
  shared ??= new VoiceRecorder({
    invoke,
    now: () => Date.now(),
    settings: () => useVoiceStore.getState().settings,
    customInstructions: () => useVoiceStore.getState().customInstructions,
    applyDictionary: (text) => useVoiceStore.getState().applyDictionary(text),
    addTranscription: (entry) => void useVoiceStore.getState().addTranscription(entry),
    transcribe: transcribeCloud,
    rewrite: applyCustomInstructions,
    deliver: (text, target) => voiceConfig().injectHandler?.(text, target) ?? false,
  });
  return shared;
}

export interface VoiceRecorderHandle extends RecorderSnapshot {
  recorder: VoiceRecorder;
  begin(): void;
  end(): void;
  toggle(): void;
  pttPress(capture: () => VoiceTarget): void;
}

export function useVoiceRecorder(): VoiceRecorderHandle {
  const r = recorder();
  const snapshot = useSyncExternalStore(
    (listener) => r.subscribe(listener),
    () => r.current,
  );
  // Unmounting stops the level poll.
  useEffect(() => () => r.dispose(), [r]);
  return {
    ...snapshot,
    recorder: r,
    begin: () => void r.begin(),
    end: () => void r.end(),
    toggle: () => void r.toggle(),
    pttPress: (capture) => void r.pttPress(capture),
  };
}
