// Where an available update is announced: the banner lives with the rest of the update flow.
export { UpdateBanner } from "../updates/UpdateBanner";
