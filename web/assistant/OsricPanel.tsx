// Placeholder until this panel is built.
import { Bot } from "lucide-react";

export function OsricPanel() {
  return (
    <div className="hv-rail-placeholder hv-fade-in">
      <Bot className="hv-empty-icon" size={28} strokeWidth={1.25} aria-hidden="true" />
      <p>Chat with Osric, the Tarsel model.</p>
    </div>
  );
}
