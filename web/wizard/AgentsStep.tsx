// The second step: an agent card for every pane, then the launch.
import { ArrowLeft, Rocket } from "lucide-react";
import type { Dispatch } from "react";

import { PaneAgentCard } from "./PaneAgentCard";
import { agentsIntro, type WizardAction, type WizardState } from "./wizardState";
import "./wizard.css";

interface AgentsStepProps {
  state: WizardState;
  dispatch: Dispatch<WizardAction>;
  onLaunch: () => void;
}

export function AgentsStep({ state, dispatch, onLaunch }: AgentsStepProps) {
  return (
    <>
      <div className="hv-wiz-body hv-scroll-thin">
        <div className="hv-wiz-title">
          <h1 className="hv-font-display">Add AI agents</h1>
          <p>{agentsIntro(state.folder)}</p>
        </div>
        <div className="hv-wiz-cards">
          {Array.from({ length: state.terminalCount }, (_, pane) => (
            <PaneAgentCard key={pane} pane={pane} entry={state.agents[pane]} dispatch={dispatch} />
          ))}
        </div>
      </div>
      <footer className="hv-wiz-footer">
        <button
          type="button"
          className="hv-button hv-press"
          onClick={() => dispatch({ type: "showStep", step: 1 })}
        >
          <ArrowLeft size={15} strokeWidth={1.75} aria-hidden="true" />
          Back
        </button>
        <button type="button" className="hv-button hv-wiz-primary hv-press" onClick={onLaunch}>
          <Rocket size={15} strokeWidth={1.75} aria-hidden="true" /> Launch workspace
        </button>
      </footer>
    </>
  );
}
