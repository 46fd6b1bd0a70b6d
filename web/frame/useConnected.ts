// Whether the home view is connected to the platform: it follows sign-in and sign-out.
export { useIsConnected as useConnected } from "../platform/useAccount";
