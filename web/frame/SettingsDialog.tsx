// The settings dialog: opened from the title bar, the home view or the keyboard, always
// on its first section. A list of sections on the left, the chosen section's page on the right.
import { useEffect, useState } from "react";

import { SETTINGS_SECTIONS } from "../settings/sections";
import { SettingsArt } from "../settings/SettingsArt";
import { closeSettings, setUnsavedKey, useSettingsDialog } from "./frameSeams";
import "../settings/settings.css";

export function SettingsDialog() {
  const open = useSettingsDialog((state) => state.open);
  return open ? <OpenSettingsDialog /> : null;
}

function OpenSettingsDialog() {
  const [sectionId, setSectionId] = useState(SETTINGS_SECTIONS[0]!.id);
  const section = SETTINGS_SECTIONS.find((s) => s.id === sectionId) ?? SETTINGS_SECTIONS[0]!;

  useEffect(() => {
    const onKeyDown = (event: KeyboardEvent) => {
      if (event.key !== "Escape") return;
      event.stopPropagation();
      event.preventDefault();
      closeSettings();
    };
    window.addEventListener("keydown", onKeyDown, true);
    return () => window.removeEventListener("keydown", onKeyDown, true);
  }, []);

  return (
    <div
      className="settings-backdrop hv-fade-in"
      onMouseDown={(event) => event.target === event.currentTarget && closeSettings()}
    >
      <section className="settings-dialog hv-glass hv-pop-in" role="dialog" aria-label="Settings">
        <SettingsArt />
        <nav className="settings-sections" aria-label="Settings sections">
          <h2 className="settings-dialog-title">Settings</h2>
          {SETTINGS_SECTIONS.map(({ id, label, Icon }) => (
            <button
              key={id}
              type="button"
              className={`settings-section-button${id === section.id ? " is-current" : ""}`}
              aria-current={id === section.id ? "page" : undefined}
              data-section={id}
              onClick={() => setSectionId(id)}
            >
              <Icon size={14} strokeWidth={1.75} aria-hidden />
              {label}
            </button>
          ))}
          <button type="button" className="settings-close" onClick={() => closeSettings()} autoFocus>
            Close
          </button>
        </nav>
        <div className="settings-page hv-scroll-thin">
          <section.Page key={section.id} reportUnsavedKey={setUnsavedKey} />
        </div>
      </section>
    </div>
  );
}
