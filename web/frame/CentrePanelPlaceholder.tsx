// A panel that is not built yet: its name and what it will hold.
import type { LucideIcon } from "lucide-react";

import "./views.css";

export function CentrePanelPlaceholder({
  icon: Icon,
  title,
  text,
}: {
  icon: LucideIcon;
  title: string;
  text: string;
}) {
  return (
    <section className="hv-centre-placeholder hv-rise-in" aria-label={title}>
      <Icon className="hv-empty-icon" size={36} strokeWidth={1.1} aria-hidden="true" />
      <h2 className="hv-font-display">{title}</h2>
      <p>{text}</p>
    </section>
  );
}
