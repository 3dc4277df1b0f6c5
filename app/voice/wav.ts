// 16-bit mono PCM WAV writer shared by the receive recorder and the voice keyer.
export function rsWav(samples: ArrayLike<number>, rate: number): Uint8Array {
  const n = samples.length;
  const buf = new ArrayBuffer(44 + 2 * n);
  const v = new DataView(buf);
  const tag = (o: number, s: string) => {
    for (let i = 0; i < 4; i++) v.setUint8(o + i, s.charCodeAt(i));
  };
  tag(0, "RIFF");
  v.setUint32(4, 36 + 2 * n, true);
  tag(8, "WAVE");
  tag(12, "fmt ");
  v.setUint32(16, 16, true);
  v.setUint16(20, 1, true);
  v.setUint16(22, 1, true);
  v.setUint32(24, rate, true);
  v.setUint32(28, 2 * rate, true);
  v.setUint16(32, 2, true);
  v.setUint16(34, 16, true);
  tag(36, "data");
  v.setUint32(40, 2 * n, true);
  for (let i = 0; i < n; i++) {
    const x = samples[i];
    const c = Number.isNaN(x) ? 0 : Math.max(-1, Math.min(1, x));
    v.setInt16(44 + 2 * i, Math.round(c * 32767), true);
  }
  return new Uint8Array(buf);
}
