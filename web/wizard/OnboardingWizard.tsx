// The wizard that opens a workspace: a layout step and an agents step under one header.
// Its state lives in the component, so every visit starts afresh.
import { useReducer } from "react";

import { useWorkspaceStore } from "../workspace/workspaceStore";
import { AgentsStep } from "./AgentsStep";
import { LayoutStep } from "./LayoutStep";
import { StepIndicator } from "./StepIndicator";
import { initialWizardState, launchOptions, wizardReducer } from "./wizardState";
import "./wizard.css";

export function OnboardingWizard() {
  const [state, dispatch] = useReducer(wizardReducer, undefined, initialWizardState);

  const cancel = () => {
    const { workspaceLive, setView } = useWorkspaceStore.getState();
    setView(workspaceLive ? "workspace" : "home");
  };
  const launch = (withAgents: boolean) =>
    useWorkspaceStore.getState().launchWorkspace(launchOptions(state, withAgents));

  return (
    <div className="hv-wiz hv-glass hv-pop-in">
      <header className="hv-wiz-header">
        <StepIndicator current={state.step} />
        <button type="button" className="hv-button hv-wiz-cancel hv-press" onClick={cancel}>
          Cancel
        </button>
      </header>
      {state.step === 1 ? (
        <LayoutStep state={state} dispatch={dispatch} onLaunchWithoutAgents={() => launch(false)} />
      ) : (
        <AgentsStep state={state} dispatch={dispatch} onLaunch={() => launch(true)} />
      )}
    </div>
  );
}
