// Whether the home view is connected to the platform. Until the account
// connection exists this is always false, which keeps the home view local.
export function useConnected(): boolean {
  return false;
}
