// The account connection indicator beside the product name.

export function ConnectionDot({ connected = false }: { connected?: boolean }) {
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
