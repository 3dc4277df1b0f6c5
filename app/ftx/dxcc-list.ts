// Placeholder until scripts/ftx-dxcc writes the list.
export const DXCC_LIST: readonly string[] = ["DA-DR=Deutschland", "AA-AK,K,N,W=USA", "OE=Österreich", "HB0=Liechtenstein", "TA-TC=Türkei", "PA-PI=Niederlande"];
