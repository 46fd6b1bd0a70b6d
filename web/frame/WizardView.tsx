// The view that sets up a new workspace. For now it only leads back out.
import { useWorkspaceStore } from "../workspace/workspaceStore";
import { AmbientBackground } from "./AmbientBackground";
import "./views.css";

export function WizardView() {
  const cancel = () => {
    const { workspaceLive, setView } = useWorkspaceStore.getState();
    setView(workspaceLive ? "workspace" : "home");
  };
  return (
    <div className="hv-hero-view">
      <AmbientBackground variant="hero" />
      <div className="hv-wizard hv-glass hv-pop-in">
        <h1 className="hv-font-display">Set up your workspace</h1>
        <p>Where your terminals will start.</p>
        <button type="button" className="hv-button hv-press" onClick={cancel}>
          Cancel
        </button>
      </div>
    </div>
  );
}
