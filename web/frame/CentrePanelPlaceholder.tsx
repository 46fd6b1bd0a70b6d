// A centre panel that is not built yet: its name and what it will hold.
import { Mail, Radar, type LucideIcon } from "lucide-react";

import "./views.css";

const PANELS: Record<"fleet" | "mail", { icon: LucideIcon; text: string }> = {
  fleet: { icon: Radar, text: "Your agents and their tasks will be watched from here." },
  mail: { icon: Mail, text: "Messages between your agents will be listed here." },
};

export function CentrePanelPlaceholder({
  panel,
  title,
}: {
  panel: "fleet" | "mail";
  title: string;
}) {
  const { icon: Icon, text } = PANELS[panel];
  return (
    <section className="hv-centre-placeholder hv-rise-in" aria-label={title}>
      <Icon className="hv-empty-icon" size={36} strokeWidth={1.1} aria-hidden="true" />
      <h2 className="hv-font-display">{title}</h2>
      <p>{text}</p>
    </section>
  );
}
