// Dictation preferences: how recording starts, the global shortcut, the spoken language,
// the dictionary of replacements and the custom instructions.
import { useState } from "react";

import { acceleratorOf, useVoiceStore } from "../voice/voiceStore";
import { LeaveField, PageHeading, Row } from "./controls";

// The stored name of the default shortcut.
const DEFAULT_HOTKEY = "RightControl";

const MODES = [
  { value: "ptt", label: "Hold to talk" },
  { value: "toggle", label: "Click to start, again to stop" },
];

const LANGUAGES = [
  { value: "auto", label: "Detect automatically" },
  { value: "en", label: "English" },
  { value: "de", label: "German" },
  { value: "fr", label: "French" },
  { value: "es", label: "Spanish" },
  { value: "it", label: "Italian" },
  { value: "pt", label: "Portuguese" },
  { value: "nl", label: "Dutch" },
  { value: "pl", label: "Polish" },
  { value: "ja", label: "Japanese" },
  { value: "zh", label: "Chinese" },
];

/** The hotkey to store for typed accelerator text, or null to keep the current one. */
export function hotkeyFor(text: string): string | null {
  const accelerator = text.trim();
  if (accelerator === "") return null;
  return accelerator === acceleratorOf(DEFAULT_HOTKEY) ? DEFAULT_HOTKEY : accelerator;
}

function ShortcutField({ id }: { id: string }) {
  const hotkey = useVoiceStore((s) => s.settings.hotkey);
  return (
    <LeaveField
      id={id}
      className="settings-text"
      shown={acceleratorOf(hotkey)}
      onLeave={(text) => {
        const next = hotkeyFor(text);
        if (next !== null) useVoiceStore.getState().setSettings({ hotkey: next });
      }}
    />
  );
}

function Dictionary() {
  const dictionary = useVoiceStore((s) => s.dictionary);
  const { addDictionaryEntry, removeDictionaryEntry } = useVoiceStore.getState();
  const [spoken, setSpoken] = useState("");
  const [replacement, setReplacement] = useState("");
  const ready = spoken.trim() !== "" && replacement.trim() !== "";
  return (
    <div className="settings-card">
      <span className="settings-row-label">Dictionary</span>
      <ul className="settings-dictionary">
        {dictionary.map((entry) => (
          <li key={entry.spoken} className="settings-dictionary-entry">
            <span>{entry.spoken}</span>
            <span aria-hidden>→</span>
            <span>{entry.replacement}</span>
            <button
              type="button"
              className="settings-button"
              aria-label={`Remove “${entry.spoken}”`}
              onClick={() => removeDictionaryEntry(entry.spoken)}
            >
              Remove
            </button>
          </li>
        ))}
      </ul>
      <form
        className="settings-byok-row"
        onSubmit={(event) => {
          event.preventDefault();
          if (!ready) return;
          addDictionaryEntry({ spoken: spoken.trim(), replacement: replacement.trim() });
          setSpoken("");
          setReplacement("");
        }}
      >
        <input
          className="settings-input settings-byok-input"
          placeholder="Spoken"
          aria-label="Spoken"
          value={spoken}
          onChange={(event) => setSpoken(event.target.value)}
        />
        <input
          className="settings-input settings-byok-input"
          placeholder="Replacement"
          aria-label="Replacement"
          value={replacement}
          onChange={(event) => setReplacement(event.target.value)}
        />
        <button type="submit" className="settings-button" disabled={!ready}>
          Add
        </button>
      </form>
    </div>
  );
}

export function VoicePage() {
  const mode = useVoiceStore((s) => s.settings.recordingMode);
  const language = useVoiceStore((s) => s.settings.language);
  const instructions = useVoiceStore((s) => s.customInstructions);
  const { setSettings, setCustomInstructions } = useVoiceStore.getState();
  // A language stored by another version stays selectable.
  const languages = LANGUAGES.some((l) => l.value === language)
    ? LANGUAGES
    : [...LANGUAGES, { value: language, label: language }];
  return (
    <div className="settings-page-body">
      <PageHeading title="Voice" subtitle="Dictation into the focused terminal, field or application." />
      <Row label="Recording">
        {(id) => (
          <select
            id={id}
            className="settings-input"
            value={mode === "ptt" ? "ptt" : "toggle"}
            onChange={(event) => setSettings({ recordingMode: event.target.value })}
          >
            {MODES.map((m) => (
              <option key={m.value} value={m.value}>
                {m.label}
              </option>
            ))}
          </select>
        )}
      </Row>
      <Row label="Shortcut">{(id) => <ShortcutField id={id} />}</Row>
      <Row label="Language">
        {(id) => (
          <select
            id={id}
            className="settings-input"
            value={language}
            onChange={(event) => setSettings({ language: event.target.value })}
          >
            {languages.map((l) => (
              <option key={l.value} value={l.value}>
                {l.label}
              </option>
            ))}
          </select>
        )}
      </Row>
      <Dictionary />
      <div className="settings-card">
        <label className="settings-row-label" htmlFor="settings-voice-instructions">
          Custom instructions
        </label>
        <textarea
          id="settings-voice-instructions"
          className="settings-input settings-textarea"
          rows={4}
          placeholder="For example: fix punctuation, keep code identifiers as spoken."
          value={instructions}
          onChange={(event) => setCustomInstructions(event.target.value)}
        />
      </div>
    </div>
  );
}
