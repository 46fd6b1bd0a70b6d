// The first step: where the terminals start, how many there are, and what to start from.
import { ArrowRight, TerminalSquare } from "lucide-react";
import type { Dispatch } from "react";

import { useWorkspaceStore } from "../workspace/workspaceStore";
import { chooseFolder } from "./folderPicker";
import { LayoutPresets } from "./LayoutPresets";
import { RecentWorkspaces } from "./RecentWorkspaces";
import { TerminalCountPlates } from "./TerminalCountPlates";
import { WorkingFolderField } from "./WorkingFolderField";
import { presetFromWizard, type WizardAction, type WizardState } from "./wizardState";
import "./wizard.css";

interface LayoutStepProps {
  state: WizardState;
  dispatch: Dispatch<WizardAction>;
  onLaunchWithoutAgents: () => void;
}

export function LayoutStep({ state, dispatch, onLaunchWithoutAgents }: LayoutStepProps) {
  const recents = useWorkspaceStore((store) => store.recents);
  const presets = useWorkspaceStore((store) => store.presets);

  const pickFolder = async () => {
    const folder = await chooseFolder();
    if (folder !== null) dispatch({ type: "pickFolder", folder });
  };
  const savePreset = (name: string) => {
    const preset = presetFromWizard(state, name);
    if (preset) useWorkspaceStore.getState().savePreset(preset);
  };

  return (
    <>
      <div className="hv-wiz-body hv-scroll-thin">
        <div className="hv-wiz-title">
          <h1 className="hv-font-display">Set up your workspace</h1>
          <p>Where your terminals will start.</p>
        </div>
        <WorkingFolderField folder={state.folder} onChoose={() => void pickFolder()} />
        <TerminalCountPlates
          count={state.terminalCount}
          onChoose={(count) => dispatch({ type: "setTerminalCount", count })}
        />
        <RecentWorkspaces
          recents={recents}
          onChoose={(recent) => dispatch({ type: "chooseRecent", recent })}
        />
        <LayoutPresets
          presets={presets}
          onChoose={(preset) => dispatch({ type: "choosePreset", preset })}
          onDelete={(presetId) => useWorkspaceStore.getState().deletePreset(presetId)}
          onSave={savePreset}
        />
      </div>
      <footer className="hv-wiz-footer">
        <button type="button" className="hv-button hv-press" onClick={onLaunchWithoutAgents}>
          <TerminalSquare size={15} strokeWidth={1.75} aria-hidden="true" />
          Open Without AI
        </button>
        <button
          type="button"
          className="hv-button hv-wiz-primary hv-press"
          onClick={() => dispatch({ type: "showStep", step: 2 })}
        >
          Next: Add AI agents
          <ArrowRight size={15} strokeWidth={1.75} aria-hidden="true" />
        </button>
      </footer>
    </>
  );
}
