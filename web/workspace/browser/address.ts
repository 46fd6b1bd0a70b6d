// What the address field's text means: a page to load, a web search, or the start page.

/** The view's own start page; it names no page and never reaches the frame. */
export const START_PAGE = "tarsel:start";

const WEB_SCHEME = /^https?:\/\//i;
/** Starts with localhost (its subdomains too) or a dotted IPv4 address. */
const LOCAL_HOST = /^(?:localhost|\d{1,3}(?:\.\d{1,3}){3})/i;
/** A bare host with a port, as dev servers print them ("api.local:8080"). */
const HOST_AND_PORT = /^[\w.-]+:\d{2,5}(?:$|\/)/;
/** Something that ends like a domain name ("docs.example", "x.org/path"). */
const DOMAIN_LIKE = /\.\w{2,}(?:$|\/)/;

export const SEARCH_ADDRESS = "https://duckduckgo.com/?q=";

/**
 * Turns typed text into an address: http(s) addresses stay as they are, local hosts and
 * host:port get plain HTTP, domain-like text gets HTTPS, and the rest is searched for.
 * Empty text is the start page. The result is always the start page or an http(s) address.
 */
export function normaliseAddress(text: string): string {
  const typed = text.trim();
  if (typed === "") return START_PAGE;
  if (WEB_SCHEME.test(typed)) return typed;
  if (LOCAL_HOST.test(typed) || HOST_AND_PORT.test(typed)) return `http://${typed}`;
  if (DOMAIN_LIKE.test(typed)) return `https://${typed}`;
  return SEARCH_ADDRESS + encodeURIComponent(typed);
}
