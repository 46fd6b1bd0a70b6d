// Placeholder until this panel is built.
import { BookText } from "lucide-react";

export function PromptsPanel() {
  return (
    <div className="hv-rail-placeholder hv-fade-in">
      <BookText className="hv-empty-icon" size={28} strokeWidth={1.25} aria-hidden="true" />
      <p>Saved prompts for your agents will live here.</p>
    </div>
  );
}
