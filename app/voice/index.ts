// SSB voice tools: transmit chain, receive monitor, noise blanker and reduction, recorder and keyer.
export { NoiseBlanker } from "./nb";
export { NoiseReduction, nrFrameLen } from "./nr";
export { RecRing, liftQuiet, recFileName, REC_SECONDS } from "./ring";
export { rsWav } from "./wav";
