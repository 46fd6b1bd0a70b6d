// The settings dialog's place in the frame: opened from the title bar or the keyboard.
import { X } from "lucide-react";
import { useEffect } from "react";

import { closeSettings, useSettingsDialog } from "./frameSeams";

export function SettingsDialog() {
  const open = useSettingsDialog((state) => state.open);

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
            onClick={closeSettings}
            autoFocus
          >
            <X size={14} strokeWidth={1.75} aria-hidden />
          </button>
        </header>
      </section>
    </div>
  );
}
