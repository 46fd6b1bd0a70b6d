// Which section the Fleet panel shows. It lives as long as the page, outside the
// panel, so a reopened panel comes back where it was and other parts of the
// application can pick a section before the panel opens.
import { create } from "zustand";

export type FleetSection = "roster" | "queue" | "swarm";

interface FleetSectionState {
  section: FleetSection;
}

export const useFleetSection = create<FleetSectionState>()(() => ({ section: "roster" }));

export function selectFleetSection(section: FleetSection): void {
  useFleetSection.setState({ section });
}
