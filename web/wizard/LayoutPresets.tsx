// Saved layout presets to start from, and the box that saves the current setup as one.
import { Trash2 } from "lucide-react";
import { useEffect, useRef, useState, type KeyboardEvent } from "react";

import { layoutById } from "../workspace/layouts";
import type { LayoutPreset } from "../workspace/records";
import { LayoutMiniature } from "./LayoutMiniature";
import { canSavePreset } from "./wizardState";
import "./wizard.css";

/** How long a first click on a delete button waits for the second. */
export const DELETE_CONFIRM_MS = 3000;

interface LayoutPresetsProps {
  presets: readonly LayoutPreset[];
  onChoose: (preset: LayoutPreset) => void;
  onDelete: (presetId: string) => void;
  /** Saves the current setup under the (untrimmed) name. */
  onSave: (name: string) => void;
}

export function LayoutPresets({ presets, onChoose, onDelete, onSave }: LayoutPresetsProps) {
  return (
    <section className="hv-wiz-section" aria-labelledby="hv-wiz-presets-heading">
      <h2 id="hv-wiz-presets-heading" className="hv-panel-heading">
        Presets
      </h2>
      {presets.length > 0 && (
        <ul className="hv-wiz-list">
          {presets.map((preset) => (
            <li key={preset.id} className="hv-wiz-preset">
              <button
                type="button"
                className="hv-wiz-row hv-plate-flat hv-press"
                onClick={() => onChoose(preset)}
              >
                <LayoutMiniature layout={layoutById(preset.layoutId)} />
                <span className="hv-wiz-row-name">{preset.name}</span>
              </button>
              <DeletePresetButton onDelete={() => onDelete(preset.id)} />
            </li>
          ))}
        </ul>
      )}
      <NewPresetBox onSave={onSave} />
    </section>
  );
}

/** Deletes on a second click within a few seconds; the first only asks. */
function DeletePresetButton({ onDelete }: { onDelete: () => void }) {
  const [asking, setAsking] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  useEffect(() => () => clearTimeout(timer.current), []);
  const click = () => {
    clearTimeout(timer.current);
    if (asking) {
      setAsking(false);
      onDelete();
      return;
    }
    setAsking(true);
    timer.current = setTimeout(() => setAsking(false), DELETE_CONFIRM_MS);
  };
  const label = asking ? "Delete?" : "Delete preset";
  return (
    <button
      type="button"
      className={`hv-wiz-delete hv-iconbtn${asking ? " hv-wiz-delete-asking" : ""}`}
      aria-label={label}
      title={label}
      onClick={click}
    >
      <Trash2 size={14} strokeWidth={1.75} aria-hidden="true" />
      {asking && <span>Delete?</span>}
    </button>
  );
}

function NewPresetBox({ onSave }: { onSave: (name: string) => void }) {
  const [name, setName] = useState("");
  const save = () => {
    if (!canSavePreset(name)) return;
    onSave(name);
    setName("");
  };
  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key !== "Enter" || event.nativeEvent.isComposing) return;
    event.preventDefault();
    save();
  };
  return (
    <div className="hv-wiz-new-preset">
      <input
        className="hv-wiz-input"
        type="text"
        value={name}
        placeholder="New layout preset name"
        aria-label="New layout preset name"
        spellCheck={false}
        onChange={(event) => setName(event.target.value)}
        onKeyDown={onKeyDown}
      />
      <button
        type="button"
        className="hv-button hv-press hv-wiz-new-preset-save"
        disabled={!canSavePreset(name)}
        onClick={save}
      >
        + NEW
      </button>
    </div>
  );
}
