// The account connection indicator beside the product name.
import { useIsConnected } from "../platform/useAccount";

export function ConnectionDot() {
  const connected = useIsConnected();
  const label = connected ? "Connected to Tarsel" : "Not connected";
  return (
    <span
      className={`connection-dot${connected ? " connection-dot-on" : ""}`}
      role="img"
      aria-label={label}
      title={label}
    />
  );
}
