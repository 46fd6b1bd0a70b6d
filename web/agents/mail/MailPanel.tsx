// The Mail centre panel.
import { Mail } from "lucide-react";

import { CentrePanelPlaceholder } from "../../frame/CentrePanelPlaceholder";

export function MailPanel() {
  return (
    <CentrePanelPlaceholder
      icon={Mail}
      title="Mail"
      text="Messages between your agents will be listed here."
    />
  );
}
