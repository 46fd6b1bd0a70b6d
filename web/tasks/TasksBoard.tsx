// The task board.
import { Columns3 } from "lucide-react";

import { CentrePanelPlaceholder } from "../frame/CentrePanelPlaceholder";

export function TasksBoard() {
  return <CentrePanelPlaceholder icon={Columns3} title="Queue" text="Tasks for your agents will be listed here." />;
}
