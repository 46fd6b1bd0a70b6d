// The account's credit balance in the title bar; without a connected account there is none.

export function CreditsPill() {
  return null;
}
