// The settings dialog's place in the frame: opened from the title bar or the keyboard.
// A list of sections on the left, the chosen section's page on the right.
import { X } from "lucide-react";
import { useEffect, useState, type ComponentType } from "react";

import { AccountPage } from "../platform/AccountPage";
import { PlatformConnectionPage } from "../platform/PlatformConnectionPage";
import { closeSettings, setUnsavedKey, useSettingsDialog } from "./frameSeams";

interface SettingsSection {
  name: string;
  Page: ComponentType<{ reportUnsavedKey(flag: string, dirty: boolean): void }>;
}

const FIRST_SECTION: SettingsSection = { name: "Account", Page: AccountPage };
const SECTIONS: readonly SettingsSection[] = [
  FIRST_SECTION,
  { name: "Platform Connection", Page: PlatformConnectionPage },
];

export function SettingsDialog() {
  const open = useSettingsDialog((state) => state.open);
  const [sectionName, setSectionName] = useState(FIRST_SECTION.name);
  const section = SECTIONS.find((s) => s.name === sectionName) ?? FIRST_SECTION;

  useEffect(() => {
    if (!open) return;
    const onKeyDown = (event: KeyboardEvent) => {
      if (event.key !== "Escape") return;
      event.stopPropagation();
      event.preventDefault();
      closeSettings();
    };
    window.addEventListener("keydown", onKeyDown, true);
    return () => window.removeEventListener("keydown", onKeyDown, true);
  }, [open]);

  if (!open) return null;
  return (
    <div
      className="settings-backdrop hv-fade-in"
      onMouseDown={(event) => event.target === event.currentTarget && closeSettings()}
    >
      <section className="settings-dialog hv-glass hv-pop-in" role="dialog" aria-label="Settings">
        <header className="settings-dialog-head">
          <h2 className="settings-dialog-title">Settings</h2>
          <button
            type="button"
            className="titlebar-button hv-iconbtn"
            aria-label="Close settings"
            title="Close settings"
            onClick={() => closeSettings()}
            autoFocus
          >
            <X size={14} strokeWidth={1.75} aria-hidden />
          </button>
        </header>
        <div className="settings-dialog-body">
          <nav className="settings-sections" aria-label="Settings sections">
            {SECTIONS.map((s) => (
              <button
                key={s.name}
                type="button"
                className={`settings-section-button${s === section ? " is-current" : ""}`}
                aria-current={s === section ? "page" : undefined}
                onClick={() => setSectionName(s.name)}
              >
                {s.name}
              </button>
            ))}
          </nav>
          <div className="settings-page hv-scroll-thin">
            <section.Page key={section.name} reportUnsavedKey={setUnsavedKey} />
          </div>
        </div>
      </section>
    </div>
  );
}
