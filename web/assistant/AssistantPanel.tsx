// Placeholder until this panel is built.
import { Sparkles } from "lucide-react";

export function AssistantPanel() {
  return (
    <div className="hv-rail-placeholder hv-fade-in">
      <Sparkles className="hv-empty-icon" size={28} strokeWidth={1.25} aria-hidden="true" />
      <p>Ask about what happens in the active terminal.</p>
    </div>
  );
}
