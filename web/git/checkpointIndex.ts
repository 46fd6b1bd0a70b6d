// A copy of git's index file that is safe to use as the starting point of another index.
//
// git trusts an entry's stat data unless the file may have changed within the same second as
// the index was written ("racily clean": the entry's mtime is not older than the index file's
// own mtime). A byte copy has a newer mtime than the original, so that guard would no longer
// fire and a file rewritten with the same size in that second would be taken as unchanged.
// The copy therefore marks the newest entries the way git marks racy ones itself, with a
// recorded size of 0, which makes git hash those files again.
//
// Which entries git itself would see as racy depends on the original's mtime, which the page
// cannot read; the newest second of entries is a superset of them. When that second holds
// more than NEWEST_LIMIT entries it was a bulk write (a checkout, a generator), which would
// make every checkpoint hash thousands of files; such entries are left as they are, and the
// narrow case of a same-size rewrite in the very second of a bulk write is not covered.

const HEADER = 12;
const STAT = 40; // ctime, mtime, dev, ino, mode, uid, gid, size: ten 32-bit fields
const MTIME_SECONDS = 8;
const MODE = 24;
const SIZE = 36;
const EXTENDED_FLAG = 0x4000;
const NAME_MASK = 0x0fff;
const GITLINK_MODE = 0o160000;
export const NEWEST_LIMIT = 1000;

/** Where each entry starts, and where the extensions begin; null when not understood. */
function readEntries(view: DataView, bytes: Uint8Array, hashSize: number): { offsets: Uint32Array; end: number } | null {
  const version = view.getUint32(4);
  if (version < 2 || version > 4) return null;
  const count = view.getUint32(8);
  // Every entry takes more than STAT bytes: a larger count cannot be true.
  if (count > bytes.length / STAT) return null;
  const offsets = new Uint32Array(count);
  let at = HEADER;
  for (let i = 0; i < count; i++) {
    const flagsAt = at + STAT + hashSize;
    if (flagsAt + 2 > bytes.length) return null;
    const flags = view.getUint16(flagsAt);
    const nameAt = flagsAt + 2 + (version >= 3 && (flags & EXTENDED_FLAG) !== 0 ? 2 : 0);
    offsets[i] = at;
    if (version === 4) {
      // A varint (how much of the previous name to drop), then the rest of the name and a NUL.
      let p = nameAt;
      while (p < bytes.length && (bytes[p]! & 0x80) !== 0) p++;
      const nul = bytes.indexOf(0, p + 1);
      if (nul < 0) return null;
      at = nul + 1;
    } else {
      const shortName = flags & NAME_MASK;
      const nameLength = shortName < NAME_MASK ? shortName : bytes.indexOf(0, nameAt) - nameAt;
      if (nameLength < 0) return null;
      // Padded with 1 to 8 NULs to a multiple of 8.
      at += (nameAt - at + nameLength + 8) & ~7;
    }
    if (at > bytes.length) return null;
  }
  return { offsets, end: at };
}

/** Whether an extension makes the file depend on another one (a split index). */
function hasSharedIndex(view: DataView, bytes: Uint8Array, from: number, hashSize: number): boolean | null {
  let at = from;
  const end = bytes.length - hashSize;
  while (at + 8 <= end) {
    const signature = String.fromCharCode(bytes[at]!, bytes[at + 1]!, bytes[at + 2]!, bytes[at + 3]!);
    if (signature === "link") return true;
    at += 8 + view.getUint32(at + 4);
  }
  return at === end ? false : null;
}

/**
 * The index bytes with every entry of the newest second (and any dated after `nowSeconds`)
 * marked for rehashing, unless there are more than NEWEST_LIMIT of them, and the checksum
 * renewed; null when the file is not an index this understands, or is a split index, whose
 * other half a copy would not carry along.
 */
export async function racySafeIndexCopy(index: Uint8Array, hashSize: 20 | 32,
  nowSeconds = Math.floor(Date.now() / 1000)): Promise<Uint8Array | null> {
  if (index.length < HEADER + hashSize || String.fromCharCode(...index.subarray(0, 4)) !== "DIRC") return null;
  const bytes = new Uint8Array(index);
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const read = readEntries(view, bytes, hashSize);
  if (read === null || hasSharedIndex(view, bytes, read.end, hashSize) !== false) return null;

  const mtime = (offset: number) => view.getUint32(offset + MTIME_SECONDS);
  let newest = -1;
  for (const offset of read.offsets) {
    const seconds = mtime(offset);
    if (seconds <= nowSeconds && seconds > newest) newest = seconds;
  }
  const marked = read.offsets.filter((offset) =>
    mtime(offset) >= newest && (view.getUint32(offset + MODE) & 0o170000) !== GITLINK_MODE);
  if (marked.length === 0 || marked.length > NEWEST_LIMIT) return bytes;
  for (const offset of marked) view.setUint32(offset + SIZE, 0);
  const subtle = globalThis.crypto?.subtle;
  if (subtle === undefined) return null;
  const body = bytes.subarray(0, bytes.length - hashSize);
  const digest = await subtle.digest(hashSize === 20 ? "SHA-1" : "SHA-256", body);
  bytes.set(new Uint8Array(digest), bytes.length - hashSize);
  return bytes;
}
