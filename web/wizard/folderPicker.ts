// The native folder picker, reduced to what the wizard needs: a folder or nothing.
import { open } from "../foundation/dialog";

/** The chosen folder, or null when the picker was cancelled or failed. */
export async function chooseFolder(): Promise<string | null> {
  try {
    const picked: unknown = await open({ directory: true, multiple: false });
    return typeof picked === "string" && picked.trim() !== "" ? picked : null;
  } catch {
    // A picker that cannot open leaves the wizard as it was; there is nothing to retry.
    return null;
  }
}
