// The view that sets up a new workspace: the wizard over the hero background.
import { OnboardingWizard } from "../wizard/OnboardingWizard";
import { AmbientBackground } from "./AmbientBackground";
import "./views.css";

export function WizardView() {
  return (
    <div className="hv-hero-view hv-wiz-view">
      <AmbientBackground variant="hero" />
      <OnboardingWizard />
    </div>
  );
}
