// Where an available update is announced; nothing to announce yet.

export function UpdateBanner() {
  return null;
}
