// Where the user is in the wizard: the current step on an orange disc, a done one checked.
import { Check } from "lucide-react";
import { Fragment } from "react";

import type { WizardStep } from "./wizardState";
import "./wizard.css";

const STEPS: readonly { step: WizardStep; label: string }[] = [
  { step: 1, label: "Layout" },
  { step: 2, label: "Agents" },
];

export function StepIndicator({ current }: { current: WizardStep }) {
  return (
    <ol className="hv-wiz-steps" aria-label="Steps">
      {STEPS.map(({ step, label }, index) => {
        const stage = step < current ? "done" : step === current ? "current" : "next";
        return (
          <Fragment key={step}>
            {index > 0 && <li className="hv-wiz-steps-sep" aria-hidden="true" />}
            <li
              className={`hv-wiz-step hv-wiz-step-${stage}`}
              aria-current={stage === "current" ? "step" : undefined}
            >
              <span className="hv-wiz-step-disc">
                {stage === "done" ? <Check size={12} strokeWidth={3} aria-hidden="true" /> : step}
              </span>
              {label}
            </li>
          </Fragment>
        );
      })}
    </ol>
  );
}
