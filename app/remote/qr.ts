// QR codes for the phone address: byte mode, level L, versions 1 to 6, drawn on a canvas.

/** Level-L figures of versions 1…6 (index version − 1): total codewords, correction codewords per block, blocks. */
export const QR_L: readonly (readonly [total: number, ecPerBlock: number, blocks: number])[] = [
  [26, 7, 1],
  [44, 10, 1],
  [70, 15, 1],
  [100, 20, 1],
  [134, 26, 1],
  [172, 18, 2],
];

export type QrMatrix = boolean[][];

const TOO_LONG = "Text zu lang für den QR-Code";
const TOO_SMALL = "Zeichenfläche zu klein für den QR-Code";
const QUIET = 4; // light modules required round the symbol on each side

/** Product in GF(256) with the field polynomial x^8 + x^4 + x^3 + x^2 + 1. */
export function qrMul(a: number, b: number): number {
  let p = 0;
  for (; b; b >>>= 1) {
    if (b & 1) p ^= a;
    a <<= 1;
    if (a & 0x100) a ^= 0x11d;
  }
  return p;
}

/** Reed–Solomon correction codewords of one block: the remainder of data · x^k by the generator with roots α^0…α^(k−1). */
export function qrRs(data: ArrayLike<number>, k: number): number[] {
  // Generator coefficients, highest power first, leading 1 left implicit.
  let gen = [1];
  for (let i = 0, root = 1; i < k; i++, root = qrMul(root, 2)) {
    const next = new Array<number>(gen.length + 1).fill(0);
    for (let j = 0; j < gen.length; j++) {
      next[j] ^= gen[j];
      next[j + 1] ^= qrMul(gen[j], root);
    }
    gen = next;
  }
  const rem = new Array<number>(k).fill(0);
  for (let i = 0; i < data.length; i++) {
    const f = data[i] ^ rem.shift()!;
    rem.push(0);
    for (let j = 0; j < k; j++) rem[j] ^= qrMul(gen[j + 1], f);
  }
  return rem;
}

function utf8(text: string): Uint8Array {
  // Lone surrogates come out as U+FFFD (3 bytes), and are counted as such.
  return new TextEncoder().encode(text);
}

function dataCapacity(version: number): number {
  const [total, ec, blocks] = QR_L[version - 1];
  return total - ec * blocks;
}

/** Smallest version whose data holds the 12-bit header plus the bytes; 0 when none does. */
function versionFor(bytes: number): number {
  for (let v = 1; v <= QR_L.length; v++) if (dataCapacity(v) - 2 >= bytes) return v;
  return 0;
}

/** Data and correction codewords in the order they are placed. */
function codewords(bytes: Uint8Array, version: number): number[] {
  const [, ec, blocks] = QR_L[version - 1];
  const cap = dataCapacity(version);
  const bits: number[] = [];
  const put = (value: number, n: number) => {
    for (let i = n - 1; i >= 0; i--) bits.push((value >>> i) & 1);
  };
  put(0b0100, 4);
  put(bytes.length, 8);
  for (const b of bytes) put(b, 8);
  put(0, Math.min(4, cap * 8 - bits.length));
  put(0, -bits.length & 7);
  const data: number[] = [];
  for (let i = 0; i < bits.length; i += 8) data.push(bits.slice(i, i + 8).reduce((a, b) => (a << 1) | b, 0));
  for (let pad = 0xec; data.length < cap; pad ^= 0xec ^ 0x11) data.push(pad);

  const per = cap / blocks;
  const dataBlocks = Array.from({ length: blocks }, (_, b) => data.slice(b * per, (b + 1) * per));
  const ecBlocks = dataBlocks.map((d) => qrRs(d, ec));
  const out: number[] = [];
  for (let i = 0; i < per; i++) for (const d of dataBlocks) out.push(d[i]);
  for (let i = 0; i < ec; i++) for (const e of ecBlocks) out.push(e[i]);
  return out;
}

const MASKS: readonly ((x: number, y: number) => boolean)[] = [
  (x, y) => (x + y) % 2 === 0,
  (_, y) => y % 2 === 0,
  (x) => x % 3 === 0,
  (x, y) => (x + y) % 3 === 0,
  (x, y) => (Math.floor(x / 3) + Math.floor(y / 2)) % 2 === 0,
  (x, y) => ((x * y) % 2) + ((x * y) % 3) === 0,
  (x, y) => (((x * y) % 2) + ((x * y) % 3)) % 2 === 0,
  (x, y) => (((x + y) % 2) + ((x * y) % 3)) % 2 === 0,
];

/** Level L and the mask, BCH-extended to 15 bits and XORed with the fixed pattern. */
function formatBits(mask: number): number {
  const data = (0b01 << 3) | mask;
  let rem = data << 10;
  for (let i = 14; i >= 10; i--) if (rem & (1 << i)) rem ^= 0x537 << (i - 10);
  return ((data << 10) | rem) ^ 0x5412;
}

/** Unmasked symbol: function patterns, format areas reserved, data placed. */
function layout(bytes: Uint8Array, version: number) {
  const size = 17 + 4 * version;
  const dark: QrMatrix = Array.from({ length: size }, () => new Array<boolean>(size).fill(false));
  const fixed: QrMatrix = Array.from({ length: size }, () => new Array<boolean>(size).fill(false));
  const set = (x: number, y: number, on: boolean) => {
    dark[y][x] = on;
    fixed[y][x] = true;
  };

  for (let i = 0; i < size; i++) {
    set(i, 6, i % 2 === 0);
    set(6, i, i % 2 === 0);
  }
  for (const [cx, cy] of [[3, 3], [size - 4, 3], [3, size - 4]]) {
    for (let dy = -4; dy <= 4; dy++) {
      for (let dx = -4; dx <= 4; dx++) {
        const x = cx + dx, y = cy + dy;
        if (x < 0 || y < 0 || x >= size || y >= size) continue;
        const d = Math.max(Math.abs(dx), Math.abs(dy));
        set(x, y, d !== 2 && d !== 4);
      }
    }
  }
  if (version >= 2) {
    const c = size - 7;
    for (let dy = -2; dy <= 2; dy++) {
      for (let dx = -2; dx <= 2; dx++) set(c + dx, c + dy, Math.max(Math.abs(dx), Math.abs(dy)) !== 1);
    }
  }
  set(8, size - 8, true);
  for (const [x, y] of formatCells(size)) fixed[y][x] = true;

  const words = codewords(bytes, version);
  const total = words.length * 8;
  let bit = 0;
  let up = true;
  for (let right = size - 1; right >= 1; right -= 2) {
    if (right === 6) right = 5;
    for (let i = 0; i < size; i++) {
      const y = up ? size - 1 - i : i;
      for (const x of [right, right - 1]) {
        if (fixed[y][x]) continue;
        // Remainder modules past the last codeword start light; the mask still applies to them.
        dark[y][x] = bit < total && ((words[bit >>> 3] >>> (7 - (bit & 7))) & 1) === 1;
        bit++;
      }
    }
    up = !up;
  }
  return { dark, fixed };
}

/** (column, row, bit) of every format module, both copies. */
function formatCells(size: number): [number, number, number][] {
  const cells: [number, number, number][] = [];
  for (let i = 0; i < 15; i++) {
    if (i < 6) cells.push([8, i, i]);
    else if (i === 6) cells.push([8, 7, i]);
    else if (i === 7) cells.push([8, 8, i]);
    else if (i === 8) cells.push([7, 8, i]);
    else cells.push([14 - i, 8, i]);
    cells.push(i < 8 ? [size - 1 - i, 8, i] : [8, size - 15 + i, i]);
  }
  return cells;
}

/** The symbol of the text with the given mask; throws when the text does not fit into version 6. */
export function qrSymbol(text: string, mask: number): QrMatrix {
  return applyMask(unmasked(text), mask);
}

function unmasked(text: string) {
  const bytes = utf8(text);
  const version = versionFor(bytes.length);
  if (!version) throw new Error(TOO_LONG);
  return layout(bytes, version);
}

function applyMask({ dark, fixed }: { dark: QrMatrix; fixed: QrMatrix }, mask: number): QrMatrix {
  const out = dark.map((row, y) => row.map((on, x) => (fixed[y][x] ? on : on !== MASKS[mask](x, y))));
  const bits = formatBits(mask);
  for (const [x, y, i] of formatCells(out.length)) out[y][x] = ((bits >>> i) & 1) === 1;
  return out;
}

/** Penalty of a finished symbol: long runs, 2 × 2 blocks and the dark share (no finder-like rule). */
function score(m: QrMatrix): number {
  const size = m.length;
  let pen = 0;
  let darkCount = 0;
  for (let a = 0; a < size; a++) {
    let rowRun = 1;
    let colRun = 1;
    for (let b = 0; b < size; b++) {
      if (m[a][b]) darkCount++;
      if (b === 0) continue;
      if (m[a][b] === m[a][b - 1]) rowRun++;
      else {
        if (rowRun >= 5) pen += rowRun - 2;
        rowRun = 1;
      }
      if (m[b][a] === m[b - 1][a]) colRun++;
      else {
        if (colRun >= 5) pen += colRun - 2;
        colRun = 1;
      }
    }
    if (rowRun >= 5) pen += rowRun - 2;
    if (colRun >= 5) pen += colRun - 2;
  }
  for (let y = 0; y + 1 < size; y++) {
    for (let x = 0; x + 1 < size; x++) {
      const c = m[y][x];
      if (m[y][x + 1] === c && m[y + 1][x] === c && m[y + 1][x + 1] === c) pen += 3;
    }
  }
  const total = size * size;
  pen += 10 * Math.floor(Math.abs(darkCount * 20 - total * 10) / total);
  return pen;
}

/** The module matrix of the text (dark = true), with the lowest-scoring mask. */
export function qrMake(text: string): QrMatrix {
  const base = unmasked(text);
  let best: QrMatrix = [];
  let bestScore = Infinity;
  for (let mask = 0; mask < MASKS.length; mask++) {
    const m = applyMask(base, mask);
    const s = score(m);
    // Strictly lower only, so a tie keeps the lower mask number.
    if (s < bestScore) {
      best = m;
      bestScore = s;
    }
  }
  return best;
}

/** Draws a finished matrix centred on the canvas in whole-pixel squares; the canvas stays untouched on failure. */
export function qrPaint(canvas: HTMLCanvasElement, m: QrMatrix): void {
  const size = m.length;
  const px = Math.floor(canvas.width / (size + 2 * QUIET));
  if (px < 1) throw new Error(TOO_SMALL);
  const ctx = canvas.getContext("2d");
  if (!ctx) return;
  const off = Math.floor((canvas.width - px * size) / 2);
  ctx.fillStyle = "#fff";
  ctx.fillRect(0, 0, canvas.width, canvas.height);
  ctx.fillStyle = "#000";
  for (let y = 0; y < size; y++) {
    for (let x = 0; x < size; x++) if (m[y][x]) ctx.fillRect(off + x * px, off + y * px, px, px);
  }
}

/** Draws the text's symbol onto the canvas; throws (canvas untouched) when the text is too long or the canvas too small. */
export function qrDraw(canvas: HTMLCanvasElement, text: string): void {
  qrPaint(canvas, qrMake(text));
}
