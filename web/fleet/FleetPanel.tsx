// The Fleet centre panel.
import { Radar } from "lucide-react";

import { CentrePanelPlaceholder } from "../frame/CentrePanelPlaceholder";

export function FleetPanel() {
  return (
    <CentrePanelPlaceholder
      icon={Radar}
      title="Fleet"
      text="Your agents and their tasks will be watched from here."
    />
  );
}
